// Saves that fail: a missing folder, a folder the user may not write, a disk
// that fills up half-way through the file, a target that is a folder. Each
// leaves the existing file whole and no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform.h"
#include "test_support.h"
#include "toolkit_test_util.h"

namespace {

using testsupport::Bytes;
using tktest::Bitmap;

const Bytes kExisting = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};

int saveInChild(const std::function<void()> &prepare, const std::string &path,
                struct_TK_Bitmap *picture, int32_t format) {
    return testsupport::runInChild(prepare, [&] {
        return toolkit().saveFile(WideString(path).get(), picture, format, 24, 0, nullptr);
    });
}

// The names in the folder besides the target: a failed save leaves none.
std::vector<std::string> leftovers(const testsupport::ScratchDir &dir, const std::string &target) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename() != target) names.push_back(entry.path().filename());
    return names;
}

class SaveFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(picture.get(), 300, 200));
        target = dir.file("photo.png");
        testsupport::writeFile(target, kExisting);
    }
    testsupport::ScratchDir dir;
    Bitmap picture;
    std::string target;
};

TEST_F(SaveFailure, FolderThatDoesNotExist) {
    const std::string path = dir.file("missing/photo.png");
    EXPECT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_PNG, 24, 0, nullptr),
              TK_ERR_FILE_OPEN);
    EXPECT_FALSE(testsupport::fileExists(dir.file("missing")));
    EXPECT_EQ(testsupport::readFile(target), kExisting);
}

TEST_F(SaveFailure, FolderTheUserMayNotWrite) {
    // The superuser writes anywhere: the save runs as an ordinary user then.
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    const int status =
        saveInChild(testsupport::becomeOrdinaryUser, target, picture.get(), TK_FMT_PNG);
    chmod(dir.path().c_str(), 0755);
    if (status == testsupport::kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(status, TK_ERR_FILE_OPEN);
    EXPECT_EQ(testsupport::readFile(target), kExisting);
    EXPECT_TRUE(leftovers(dir, "photo.png").empty());
}

TEST_F(SaveFailure, DiskFillsHalfWayThroughTheFile) {
    // Writes beyond 4 KiB fail as on a full disk; the BMP file is 180 KB.
    const int status = saveInChild(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        target, picture.get(), TK_FMT_BMP);
    EXPECT_EQ(status, TK_ERR_FILE_WRITE);
    EXPECT_EQ(testsupport::readFile(target), kExisting);
    EXPECT_TRUE(leftovers(dir, "photo.png").empty());
}

// A folder in the target's place is not a file that can be opened for
// writing; it is left as it was.
TEST_F(SaveFailure, TargetThatIsAFolder) {
    const std::string folder = dir.file("album");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    testsupport::writeFile(folder + "/inside", kExisting);
    EXPECT_EQ(
        toolkit().saveFile(WideString(folder).get(), picture.get(), TK_FMT_PNG, 24, 0, nullptr),
        TK_ERR_FILE_OPEN);
    EXPECT_EQ(testsupport::readFile(folder + "/inside"), kExisting);
    EXPECT_EQ(leftovers(dir, "album"), std::vector<std::string>{"photo.png"});
}

}  // namespace
