// Replacing a file through a temporary file beside it.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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

// The file a path names once symbolic links are followed: a link's text is
// read relative to the link's folder. A path that names nothing (yet) is
// the file to create. False for a loop or a path that cannot be examined.
bool followLinks(std::string path, std::string &out, struct stat &status, bool &exists) {
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno != ENOENT) return false;
            exists = false;
            out = path;
            return true;
        }
        if (!S_ISLNK(status.st_mode)) {
            exists = true;
            out = path;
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

}  // namespace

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
    struct stat status;
    bool exists = false;
    if (!followLinks(fileSystemPath, target_, status, exists)) return false;
    const std::string name = nameOf(target_);
    if (name.empty() || (exists && S_ISDIR(status.st_mode))) {
        errno = EISDIR;
        return false;
    }
    // Only a regular file has a mode and owner worth keeping; anything else
    // at the path is replaced like a missing file.
    replacing_ = exists && S_ISREG(status.st_mode);
    if (replacing_) {
        mode_ = status.st_mode;
        owner_ = status.st_uid;
        group_ = status.st_gid;
    }

    // Hidden, in the target's folder, so that the rename stays on one file
    // system. While it replaces an existing file it is the owner's alone,
    // so that no one opens it who may not read the old file; a new file
    // gets the process's usual permissions from the start.
    const std::string prefix = folderOf(target_) + "/." + name.substr(0, kMaxNameBytesKept) + ".";
    const mode_t creationMode = replacing_ ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        if (!randomSuffix(suffix)) return false;
        temporary_ = prefix + suffix + ".tmp";
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     creationMode);
        if (fd_ >= 0) return true;
        if (errno != EEXIST) break;
    }
    temporary_.clear();
    return false;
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
    if (!failure && replacing_) keepOwnerAndMode(fd_, owner_, group_, mode_);
    // On disk before it takes the old file's place: after a crash the name
    // holds the old contents or the new, never an empty file.
    if (!failure && ::fsync(fd_) != 0) failure = errno;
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
    errno = savedErrno;
}

ReplaceFileResult ReplaceFileContents(const WCHAR *path, const void *data, size_t size) {
    AtomicFile file;
    if (!file.open(path)) return ReplaceFileResult::NotCreated;
    if (!file.write(data, size) || !file.commit()) return ReplaceFileResult::NotWritten;
    return ReplaceFileResult::Replaced;
}
