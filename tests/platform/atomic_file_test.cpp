// Replacing files as a whole: the mode and owner of the old file, symbolic
// links, and failures that leave the old file and no temporary behind.
#include "atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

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
        // Two names, the old file and the temporary beside it; leaving the block destroys the
        // AtomicFile, which must remove the second.
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
    }
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(namesIn(dir.path()), before);

    {  // a write that fails part-way, raw and buffered
        // Two bytes are fewer than the five of kNew. The limit is declared before the AtomicFile,
        // so it is still in force when that object cleans up.
        testsupport::FileSizeLimit limit(2);
        EXPECT_EQ(replace(path, kNew), ReplaceFileResult::NotWritten);
        AtomicFile file;
        ASSERT_TRUE(file.open(path));
        // The result is ignored because fwrite may only fill the buffer and report success; the
        // failure must then surface in commit, with errno still telling the cause after any
        // cleanup.
        std::fwrite(kNew.data(), 1, kNew.size(), file.stream());
        EXPECT_FALSE(file.commit());
        EXPECT_EQ(errno, EFBIG);
    }
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(namesIn(dir.path()), before);

    // A folder at the path, a missing folder, a loop of links, a bad path.
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    // The listing is compared as a whole and in this order, so one extra name left by a refused
    // call fails the test.
    const std::vector<std::string> withFolder = {"folder", "keep.bmp", "loop"};
    for (const std::string &refused :
         {dir.file("folder"), dir.file("missing/out.bmp"), dir.file("loop"), dir.path() + "/"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(replace(refused, kNew), ReplaceFileResult::NotCreated);
        EXPECT_EQ(namesIn(dir.path()), withFolder);
        EXPECT_TRUE(namesIn(dir.file("folder")).empty());
    }
    // 0xD800 is the first half of a surrogate pair with no second half after it, so the path has
    // no valid UTF-8 form. Clearing errno first shows that EINVAL comes from this call.
    std::vector<WCHAR> loneSurrogate = {u'x', 0xD800, 0};
    errno = 0;
    EXPECT_EQ(ReplaceFileContents(loneSurrogate.data(), kNew.data(), kNew.size()),
              ReplaceFileResult::NotCreated);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(readFile(path), kOld);
}

}  // namespace
