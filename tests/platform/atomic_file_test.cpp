// Replacing files as a whole: the mode and owner of the old file, symbolic
// links, and failures that leave the old file and no temporary behind;
// devices, FIFOs and the process's descriptors written in place.
#include "atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "test_support.h"
#include "win_kernel.h"

using testsupport::Bytes;
using testsupport::namesIn;
using testsupport::readFile;
using testsupport::ScratchDir;
using testsupport::writeFile;

namespace {

// The two contents differ in length as well as in bytes, so a comparison with either one also
// catches a file that was only partly written.
const Bytes kOld = {'o', 'l', 'd'};
const Bytes kNew = {'n', 'e', 'w', '!', '\n'};

// The temporary WideString lives until the end of the full expression, so the pointer from get()
// is still valid while ReplaceFileContents runs.
ReplaceFileResult replace(const std::string &path, const Bytes &bytes) {
    return ReplaceFileContents(WideString(path).get(), bytes.data(), bytes.size());
}

// lstat reports a symbolic link itself, not the file it leads to; the S_ISLNK checks below depend
// on that. A failed call is recorded without ending the test, and the zeroed status is returned.
struct stat statusOf(const std::string &path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

TEST(AtomicFile, ReplacingKeepsTheOldFilesMode) {
    // 0400 denies writing even to the owner, so for an ordinary user this case passes only if the
    // old file is not opened for writing.
    for (mode_t mode : {0600, 0640, 0604, 0755, 0400}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        const std::string path = dir.file("picture.bmp");
        writeFile(path, kOld);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_EQ(replace(path, kNew), ReplaceFileResult::Replaced);
        EXPECT_EQ(readFile(path), kNew);
        // st_mode also holds the file type; 07777 keeps the permission, set-id and sticky bits
        // alone.
        EXPECT_EQ(statusOf(path).st_mode & 07777, mode);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"picture.bmp"});
    }
}

TEST(AtomicFile, ANewFileGetsTheUsualPermissions) {
    ScratchDir dir;
    // With mask 027 a file asked for with 0666 comes out as 0640. The mask belongs to the whole
    // process, so it is put back before the first ASSERT, which would leave the function on
    // failure.
    const mode_t mask = ::umask(027);
    const std::string path = dir.file("new.bmp");
    const ReplaceFileResult result = replace(path, kNew);
    ::umask(mask);
    ASSERT_EQ(result, ReplaceFileResult::Replaced);
    EXPECT_EQ(readFile(path), kNew);
    EXPECT_EQ(statusOf(path).st_mode & 07777, 0640u);
}

TEST(AtomicFile, ReplacingKeepsTheOwnerWherePermitted) {
    if (::geteuid() != 0) GTEST_SKIP() << "only the superuser can give a file to another owner";
    ScratchDir dir;
    const std::string path = dir.file("private.bmp");
    writeFile(path, kOld);
    ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
    // The mode is set after the owner because chown may clear set-id bits. 02640 is set-group-id
    // plus 0640.
    ASSERT_EQ(::chmod(path.c_str(), 02640), 0);
    ASSERT_EQ(replace(path, kNew), ReplaceFileResult::Replaced);
    const struct stat status = statusOf(path);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
    EXPECT_EQ(status.st_mode & 07777, 02640u) << "set-id bits go with the owner";
}

TEST(AtomicFile, WritesThroughSymbolicLinks) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    const std::string target = dir.file("real/picture.bmp");
    writeFile(target, kOld);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // A relative link, and an absolute link to that link.
    ASSERT_EQ(::symlink("real/picture.bmp", dir.file("relative").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("relative").c_str(), dir.file("absolute").c_str()), 0);

    // The path goes through two links, absolute to relative to real/picture.bmp. Renaming a new
    // file over the given path would replace the link and leave the target old, which the checks
    // below would show.
    ASSERT_EQ(replace(dir.file("absolute"), kNew), ReplaceFileResult::Replaced);
    EXPECT_EQ(readFile(target), kNew);
    EXPECT_EQ(statusOf(target).st_mode & 07777, 0600u);
    EXPECT_TRUE(S_ISLNK(statusOf(dir.file("relative")).st_mode));
    EXPECT_TRUE(S_ISLNK(statusOf(dir.file("absolute")).st_mode));
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"picture.bmp"});

    // A link to a file not there yet makes that file.
    ASSERT_EQ(::symlink("real/later.bmp", dir.file("dangling").c_str()), 0);
    ASSERT_EQ(replace(dir.file("dangling"), kNew), ReplaceFileResult::Replaced);
    EXPECT_EQ(readFile(dir.file("real/later.bmp")), kNew);
    EXPECT_TRUE(S_ISLNK(statusOf(dir.file("dangling")).st_mode));
}

// Raw writes and the buffered stream share one temporary file, and their bytes must land in the
// order of the calls.
TEST(AtomicFile, StreamAndWritesMakeOneFile) {
    ScratchDir dir;
    const std::string path = dir.file("out.bin");
    writeFile(path, kOld);
    AtomicFile file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.write("ab", 2));
    ASSERT_NE(file.stream(), nullptr);
    EXPECT_EQ(std::fputs("cd", file.stream()), 1);
    // "cd" may still sit in the stream's buffer here. It has to reach the file before this raw
    // write, or the result would be "abefcd".
    ASSERT_TRUE(file.write("ef", 2));
    EXPECT_EQ(readFile(path), kOld) << "nothing replaced before the commit";
    ASSERT_TRUE(file.commit());
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(readFile(path), (Bytes{'a', 'b', 'c', 'd', 'e', 'f'}));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"out.bin"});
    // The first commit closed the file, so a second one has nothing to act on and reports EBADF.
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(errno, EBADF);
}

// Each failure leaves the old file as it was and nothing else in its folder.
TEST(AtomicFile, FailuresLeaveTheOldFileAndNoTemporary) {
    ScratchDir dir;
    const std::string path = dir.file("keep.bmp");
    writeFile(path, kOld);
    const std::vector<std::string> before = {"keep.bmp"};

    {  // abandoned before the commit
        AtomicFile file;
        ASSERT_TRUE(file.open(path));
        ASSERT_TRUE(file.write(kNew.data(), kNew.size()));
        // The temporary has no name where the file system makes unnamed
        // files; a hidden one elsewhere.
        EXPECT_LE(namesIn(dir.path()).size(), 2u);
    }
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(namesIn(dir.path()), before);

    {  // a write that fails part-way, raw and buffered
        testsupport::FileSizeLimit limit(2);
        EXPECT_EQ(replace(path, kNew), ReplaceFileResult::NotWritten);
        AtomicFile file;
        ASSERT_TRUE(file.open(path));
        std::fwrite(kNew.data(), 1, kNew.size(), file.stream());
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(namesIn(dir.path()), before);

    // A folder at the path, a missing folder, a loop of links, a bad path.
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    const std::vector<std::string> withFolder = {"folder", "keep.bmp", "loop"};
    for (const std::string &refused :
         {dir.file("folder"), dir.file("missing/out.bmp"), dir.file("loop"), dir.path() + "/"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(replace(refused, kNew), ReplaceFileResult::NotCreated);
        EXPECT_EQ(namesIn(dir.path()), withFolder);
        EXPECT_TRUE(namesIn(dir.file("folder")).empty());
    }
    std::vector<WCHAR> loneSurrogate = {u'x', 0xD800, 0};
    errno = 0;
    EXPECT_EQ(ReplaceFileContents(loneSurrogate.data(), kNew.data(), kNew.size()),
              ReplaceFileResult::NotCreated);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(readFile(path), kOld);
}

// A save killed before its commit leaves nothing in the target's folder:
// the temporary has no name; where it must have one, the next save of the
// same target removes it. A file-size limit fails the save with its reason
// rather than ending the process, also without a handler of the caller's.
TEST(AtomicFile, KilledSavesAndSizeLimitsLeaveNoTemporary) {
    ScratchDir dir;
    const std::string path = dir.file("photo.png");
    writeFile(path, kOld);
    const auto killedMidSave = [&](bool named) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            AtomicFile::useNamedTemporariesOnly(named);
            AtomicFile file;
            if (!file.open(path) || !file.write(kNew.data(), kNew.size())) _exit(1);
            ::kill(::getpid(), SIGKILL);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    };

    killedMidSave(false);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"photo.png"});
    EXPECT_EQ(readFile(path), kOld);

    killedMidSave(true);
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);  // the killed save's named temporary
    AtomicFile::useNamedTemporariesOnly(true);
    EXPECT_EQ(replace(path, kNew), ReplaceFileResult::Replaced);
    AtomicFile::useNamedTemporariesOnly(false);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"photo.png"});
    EXPECT_EQ(readFile(path), kNew);

    // The limit alone, with the signal's default disposition, in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        errno = 0;
        const ReplaceFileResult result = replace(path, kNew);
        _exit(result == ReplaceFileResult::NotWritten && errno == EFBIG ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"photo.png"});
    EXPECT_EQ(readFile(path), kNew);
}

// Reads a FIFO to its end from a thread of its own, as another program
// would. It is open before the constructor returns, so that the writer's
// open finds it; a writer that never comes ends the wait after a while
// instead of hanging the test.
class FifoReader {
public:
    explicit FifoReader(const std::string &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] {
              pollfd ready{fd_, POLLIN, 0};
              uint8_t block[256];
              while (fd_ >= 0 && ::poll(&ready, 1, 10000) > 0) {
                  const ssize_t got = ::read(fd_, block, sizeof(block));
                  if (got < 0 && errno == EAGAIN) continue;
                  if (got <= 0) break;
                  bytes_.insert(bytes_.end(), block, block + got);
              }
          }) {}
    ~FifoReader() {
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    // Everything the writers sent, once the last has closed.
    Bytes received() {
        thread_.join();
        return bytes_;
    }

private:
    const int fd_;
    Bytes bytes_;
    std::thread thread_;
};

// A FIFO, a device and links to them are written, never replaced: each
// stays what it was, and nothing else appears beside it.
TEST(AtomicFile, DevicesAndFifosAreWrittenInPlace) {
    const bool superuser = ::geteuid() == 0;
    if (!superuser) std::fprintf(stderr, "not the superuser: no device node is made, FIFOs only\n");
    struct Case {
        const char *name;
        bool device;  // a node of the null device (made by the superuser only)
        bool linked;  // written through a symbolic link to it
    };
    for (const Case &c : {Case{"fifo", false, false}, Case{"fifo by link", false, true},
                          Case{"device", true, false}, Case{"device by link", true, true}}) {
        SCOPED_TRACE(c.name);
        if (c.device && !superuser) continue;
        ScratchDir dir;
        const std::string node = dir.file("node");
        const mode_t kind = c.device ? S_IFCHR : S_IFIFO;
        ASSERT_EQ(::mknod(node.c_str(), kind | 0644, c.device ? makedev(1, 3) : 0), 0);
        std::string path = node;
        if (c.linked) {
            path = dir.file("link");
            ASSERT_EQ(::symlink("node", path.c_str()), 0);
        }
        if (c.device) {
            ASSERT_EQ(replace(path, kNew), ReplaceFileResult::Replaced);
            AtomicFile file;
            ASSERT_TRUE(file.open(path));
            EXPECT_TRUE(file.inPlace());
            ASSERT_TRUE(file.write(kNew.data(), kNew.size()));
            file.abort();  // leaves the device as it is
        } else {
            FifoReader reader(node);
            ASSERT_EQ(replace(path, kNew), ReplaceFileResult::Replaced);
            EXPECT_EQ(reader.received(), kNew);
        }
        const struct stat status = statusOf(node);
        EXPECT_EQ(status.st_mode & S_IFMT, kind);
        if (c.device) {
            EXPECT_EQ(status.st_rdev, makedev(1, 3));
        }
        if (c.linked) {
            EXPECT_TRUE(S_ISLNK(statusOf(path).st_mode));
        }
        EXPECT_EQ(namesIn(dir.path()).size(), c.linked ? 2u : 1u) << "no temporary beside it";
    }
}

// "/dev/fd/N" is the descriptor itself: a pipe gets the bytes, and a file
// opened for appending keeps what it held and gets them at its end.
TEST(AtomicFile, DescriptorPathsWriteTheDescriptor) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(replace("/dev/fd/" + std::to_string(ends[1]), kNew), ReplaceFileResult::Replaced);
    ::close(ends[1]);
    Bytes piped(64);
    const ssize_t got = ::read(ends[0], piped.data(), piped.size());
    ::close(ends[0]);
    ASSERT_GE(got, 0);
    piped.resize(size_t(got));
    EXPECT_EQ(piped, kNew);

    ScratchDir dir;
    const std::string path = dir.file("log.bin");
    writeFile(path, kOld);
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct stat before = statusOf(path);
    EXPECT_EQ(replace("/dev/fd/" + std::to_string(fd), kNew), ReplaceFileResult::Replaced);
    ::close(fd);
    Bytes both = kOld;
    both.insert(both.end(), kNew.begin(), kNew.end());
    EXPECT_EQ(readFile(path), both);
    EXPECT_EQ(statusOf(path).st_ino, before.st_ino) << "the file was replaced";
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"log.bin"});
}

TEST(AtomicFile, ASocketIsRefused) {
    ScratchDir dir;
    const std::string path = dir.file("socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    errno = 0;
    EXPECT_EQ(replace(path, kNew), ReplaceFileResult::NotCreated);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_TRUE(S_ISSOCK(statusOf(path).st_mode));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"socket"});
    ::close(fd);
}

}  // namespace
