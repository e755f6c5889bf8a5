// Replacing a file through a temporary file beside it.
#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win_kernel.h"

namespace {

// Links followed before the path counts as a loop, as the kernel counts.
constexpr int kMaxLinks = 40;
// Longest text a symbolic link holds.
constexpr size_t kMaxLinkBytes = 4096;
// Bytes of the target's name kept in the temporary's name, which must stay
// within the file system's name length with the prefix and suffix.
constexpr size_t kMaxNameBytesKept = 128;

// The folder part of a path, without its last separator ("." for a bare
// name, "/" for a name in the root).
std::string folderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder through which this process names its own open descriptors
// ("/dev/fd" and "/dev/stdout" lead there); false where there is none.
bool descriptorFolder(struct stat &folder) { return ::stat("/proc/self/fd", &folder) == 0; }

// The descriptor `path` names when it is an entry of the process's
// descriptor folder, else -1. Such an entry reads as a link to the file's
// name, or to a text such as "pipe:[1234]" that names nothing: the
// descriptor itself is what the path stands for.
int descriptorNamed(const std::string &path, const struct stat *descriptors) {
    if (!descriptors) return -1;
    const std::string name = nameOf(path);
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    struct stat folder;
    if (::stat(folderOf(path).c_str(), &folder) != 0 || folder.st_dev != descriptors->st_dev ||
        folder.st_ino != descriptors->st_ino)
        return -1;
    return std::atoi(name.c_str());
}

// What a path leads to once symbolic links are followed.
struct Target {
    std::string path;     // the last name reached, links followed
    struct stat status;   // of that file (or descriptor) when it exists
    bool exists = false;  // false: the file to create
    int descriptor = -1;  // a descriptor of this process the path names
};

// Follows the links of `path`: a link's text is read relative to the link's
// folder. A path that names nothing (yet) is the file to create. False for
// a loop or a path that cannot be examined.
bool followLinks(std::string path, Target &out) {
    struct stat descriptors;
    const bool haveDescriptors = descriptorFolder(descriptors);
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        out.path = path;
        out.descriptor = descriptorNamed(path, haveDescriptors ? &descriptors : nullptr);
        if (out.descriptor >= 0) {
            if (::fstat(out.descriptor, &out.status) != 0) return false;
            out.exists = true;
            return true;
        }
        if (::lstat(path.c_str(), &out.status) != 0) {
            if (errno != ENOENT) return false;
            out.exists = false;
            return true;
        }
        if (!S_ISLNK(out.status.st_mode)) {
            out.exists = true;
            return true;
        }
        std::string link(kMaxLinkBytes, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length < 0) return false;
        if (length == 0 || size_t(length) >= link.size()) {
            errno = ENAMETOOLONG;
            return false;
        }
        link.resize(size_t(length));
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// Files that are written into rather than replaced: what a device, a FIFO
// or a terminal receives cannot be put in their place by a rename.
bool writtenInPlace(const struct stat &status) {
    return S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) || S_ISFIFO(status.st_mode);
}

// A name no one can guess, so that no other process can have made or
// linked it beforehand; O_EXCL refuses it anyway when it exists.
bool randomSuffix(std::string &out) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[12];
    size_t filled = 0;
    while (filled < sizeof(bytes)) {
        const ssize_t got = ::getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += size_t(got);
    }
    out.clear();
    for (unsigned char byte : bytes) out.push_back(kLetters[byte % 36]);
    return true;
}

bool writeAll(int fd, const unsigned char *data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// Gives the new file the old one's owner where the process may, and its
// mode. The set-id and sticky bits go only with the owner: on a file of this
// process's own they would grant its rights to others.
void keepOwnerAndMode(int fd, uid_t owner, gid_t group, mode_t mode) {
    const bool ownerKept = ::fchown(fd, owner, group) == 0;
    // Not the owner's to give: the group alone, which a member may set.
    if (!ownerKept) (void)::fchown(fd, uid_t(-1), group);
    (void)::fchmod(fd, ownerKept ? (mode & 07777) : (mode & 0777));
}

// True when named temporaries are to be used even where the file system
// makes unnamed ones (the tests of the named road set it).
std::atomic<bool> g_namedTemporariesOnly{false};

// Removes the named temporaries an earlier save of the same target left
// when it was killed before its rename. A temporary is locked for as long
// as its save runs, so one that can be locked is no one's any more.
void removeAbandonedTemporaries(const std::string &folder, const std::string &prefix) {
    DIR *entries = ::opendir(folder.c_str());
    if (!entries) return;
    const int folderFd = ::dirfd(entries);
    while (const dirent *entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat status;
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folderFd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(entries);
}

}  // namespace

void failWritesPastTheSizeLimit() {
    struct sigaction current;
    if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
    if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) {
        struct sigaction ignore;
        std::memset(&ignore, 0, sizeof(ignore));
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

void AtomicFile::useNamedTemporariesOnly(bool named) { g_namedTemporariesOnly = named; }

AtomicFile::~AtomicFile() { abort(); }

bool AtomicFile::open(const WCHAR *path) {
    std::string name;
    if (!FileSystemPath(path, name)) {
        abort();
        return false;
    }
    return open(name);
}

bool AtomicFile::open(const std::string &fileSystemPath) {
    abort();
    if (fileSystemPath.empty()) {
        errno = ENOENT;
        return false;
    }
    Target target;
    if (!followLinks(fileSystemPath, target)) return false;
    target_ = target.path;
    const struct stat &status = target.status;
    if (target.descriptor >= 0) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // The process's own descriptor, whatever it leads to (standard
        // output redirected to a file, a pipe, a socket): written as it
        // stands, at its offset, as the one who opened it meant.
        fd_ = ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
        inPlace_ = fd_ >= 0;
        return inPlace_;
    }
    if (target.exists && S_ISSOCK(status.st_mode)) {
        // A socket is connected to, not opened: no file can be written.
        errno = ENXIO;
        return false;
    }
    if (target.exists && writtenInPlace(status)) {
        // Neither created nor truncated: a device or FIFO is written as it
        // is. A terminal does not become the process's controlling one.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
        if (fd_ < 0) return false;
        struct stat opened;
        if (::fstat(fd_, &opened) == 0 && writtenInPlace(opened)) {
            inPlace_ = true;
            return true;
        }
        // Something else took its place meanwhile: not to be written into.
        ::close(fd_);
        fd_ = -1;
        errno = EAGAIN;
        return false;
    }
    const std::string name = nameOf(target_);
    if (name.empty() || (target.exists && S_ISDIR(status.st_mode))) {
        errno = EISDIR;
        return false;
    }
    // Only a regular file has a mode and owner worth keeping; anything else
    // at the path is replaced like a missing file.
    replacing_ = target.exists && S_ISREG(status.st_mode);
    if (replacing_) {
        mode_ = status.st_mode;
        owner_ = status.st_uid;
        group_ = status.st_gid;
    }

    failWritesPastTheSizeLimit();
    // In the target's folder, so that the rename stays on one file system.
    // While it replaces an existing file it is the owner's alone, so that no
    // one opens it who may not read the old file; a new file gets the
    // process's usual permissions from the start.
    const std::string folder = folderOf(target_);
    const mode_t creationMode = replacing_ ? 0600 : 0666;
    // An unnamed file first: a save that is killed leaves nothing behind.
    // It gets a name only once it is complete (commit). The link to its
    // name goes through the process's descriptor folder, which needs no
    // privilege.
    struct stat descriptors;
    if (!g_namedTemporariesOnly && descriptorFolder(descriptors)) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, creationMode);
        if (fd_ >= 0) {
            unnamed_ = true;
            return true;
        }
        // A file system without unnamed files (or an old kernel) takes the
        // named road; any other failure is the folder's and is reported.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    }
    // Hidden and named: one that a killed save left is removed by the next
    // save of the same target.
    const std::string hidden = "." + name.substr(0, kMaxNameBytesKept) + ".";
    removeAbandonedTemporaries(folder, hidden);
    fd_ = createNamedTemporary(folder + "/" + hidden, creationMode);
    return fd_ >= 0;
}

int AtomicFile::createNamedTemporary(const std::string &prefix, mode_t creationMode) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        if (!randomSuffix(suffix)) break;
        temporary_ = prefix + suffix + ".tmp";
        const int fd = ::open(temporary_.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, creationMode);
        if (fd >= 0) {
            // Held for as long as this save runs (see removeAbandonedTemporaries).
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    const int failure = errno;
    temporary_.clear();
    errno = failure;
    return -1;
}

FILE *AtomicFile::stream() {
    if (!stream_ && fd_ >= 0) stream_ = ::fdopen(fd_, "wb");
    return stream_;
}

bool AtomicFile::write(const void *data, size_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (stream_) return std::fwrite(data, 1, size, stream_) == size;
    return writeAll(fd_, static_cast<const unsigned char *>(data), size);
}

bool AtomicFile::commit() {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    int failure = 0;
    errno = 0;
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_)))
        failure = errno ? errno : EIO;
    if (inPlace_) return finishInPlace(failure);
    if (!failure && replacing_) keepOwnerAndMode(fd_, owner_, group_, mode_);
    // On disk before it takes the old file's place: after a crash the name
    // holds the old contents or the new, never an empty file.
    if (!failure && ::fsync(fd_) != 0) failure = errno;
    // A complete unnamed file gets a hidden name of its own beside the
    // target, then takes the target's place by the rename below.
    if (!failure && unnamed_) failure = nameUnnamedFile();
    const bool closed = stream_ ? std::fclose(stream_) == 0 : ::close(fd_) == 0;
    if (!closed && !failure) failure = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (!failure && ::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        errno = failure;
        return false;
    }
    temporary_.clear();
    // The rename itself reaches the disk with the folder. The file has been
    // replaced whatever this answers, so it does not fail the commit.
    const int folder = ::open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool AtomicFile::finishInPlace(int failure) {
    // Nothing to rename and nothing to flush to a disk: a pipe or terminal
    // has none, and a device or descriptor takes the bytes as written.
    const bool closed = stream_ ? std::fclose(stream_) == 0 : ::close(fd_) == 0;
    if (!closed && !failure) failure = errno;
    stream_ = nullptr;
    fd_ = -1;
    inPlace_ = false;
    errno = failure;
    return failure == 0;
}

int AtomicFile::nameUnnamedFile() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const std::string prefix =
        folderOf(target_) + "/." + nameOf(target_).substr(0, kMaxNameBytesKept) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        if (!randomSuffix(suffix)) return errno ? errno : EIO;
        temporary_ = prefix + suffix + ".tmp";
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            // Locked like every named temporary until the rename, so that a
            // save of the same target meanwhile leaves it alone.
            (void)::flock(fd_, LOCK_EX | LOCK_NB);
            unnamed_ = false;
            return 0;
        }
        if (errno != EEXIST) break;
    }
    const int failure = errno ? errno : EIO;
    temporary_.clear();
    return failure;
}

void AtomicFile::closeTemporary() {
    if (stream_)
        std::fclose(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
    stream_ = nullptr;
    fd_ = -1;
}

void AtomicFile::abort() {
    const int savedErrno = errno;
    closeTemporary();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    inPlace_ = false;
    unnamed_ = false;
    errno = savedErrno;
}

ReplaceFileResult ReplaceFileContents(const WCHAR *path, const void *data, size_t size) {
    AtomicFile file;
    if (!file.open(path)) return ReplaceFileResult::NotCreated;
    if (!file.write(data, size) || !file.commit()) return ReplaceFileResult::NotWritten;
    return ReplaceFileResult::Replaced;
}
