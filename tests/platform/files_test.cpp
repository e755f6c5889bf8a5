// Files and folders by UTF-16 path, and the application-data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform_fixtures.h"
#include "test_support.h"

using namespace platformtest;
using testsupport::ScratchDir;

namespace {

// Drives the wide-character file calls against real files in a fresh scratch folder per test, then
// the lookup of the application-data folder under a controlled environment. Names start as UTF-8,
// become zero-terminated UTF-16 through wide() for the call under test, and are checked with
// helpers that take the UTF-8 name, so both spellings must reach the same file. The folder test
// converts the other way, from the UTF-16 result back to UTF-8. Environment variables belong to
// the whole process, so they are changed through ScopedEnv, which puts them back.
TEST(Files, NonBmpNamesReachTheFileSystemAsUtf8) {
    ScratchDir dir;
    const std::string name = dir.file("\xF0\x9F\x93\xB7 caf\xC3\xA9.txt");
    const std::vector<WCHAR> path = wide(name);
    FILE *file = _wfopen(path.data(), w(u"wb"));
    ASSERT_NE(file, nullptr);
    fputs("hello", file);
    fclose(file);
    EXPECT_TRUE(testsupport::fileExists(name));
    // Mode 0 asks only whether the file exists, mode 6 asks for reading and writing together.
    EXPECT_EQ(_waccess(path.data(), 0), 0);
    EXPECT_EQ(_waccess(path.data(), 6), 0);
    file = _wfopen(path.data(), w(u"rtS"));  // text mode and caching hints change nothing
    ASSERT_NE(file, nullptr);
    char text[8] = {};
    // The file holds five bytes and the buffer eight, so the read stops at the end of the file and
    // the remaining zeros terminate the text for the comparison below.
    EXPECT_EQ(fread(text, 1, sizeof text, file), 5u);
    fclose(file);
    EXPECT_STREQ(text, "hello");
    EXPECT_EQ(_wremove(path.data()), 0);
    EXPECT_EQ(_waccess(path.data(), 0), -1);
    EXPECT_EQ(_wremove(path.data()), -1);
}

TEST(Files, IllFormedPathsOpenNothing) {
    ScratchDir dir;
    // "x" followed by a lone surrogate: must not become "x" or "x?".
    testsupport::writeFile(dir.file("x"), {1});
    // These three bytes are U+FFFD, the replacement character. A conversion that put it in place
    // of the surrogate would hit this existing file, so it stands as a second decoy beside "x".
    testsupport::writeFile(dir.file("x\xEF\xBF\xBD"), {1});
    std::vector<WCHAR> path = wide(dir.file("x"));
    // The last unit is the terminator, so inserting before it makes the surrogate the final
    // character of the name.
    path.insert(path.end() - 1, WCHAR(0xD800));
    // Cleared first, so that EINVAL below can only come from this call.
    errno = 0;
    EXPECT_EQ(_wfopen(path.data(), w(u"rb")), nullptr);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(_wfopen(path.data(), w(u"wb")), nullptr);
    EXPECT_EQ(_waccess(path.data(), 0), -1);
    EXPECT_EQ(_wremove(path.data()), -1);
    EXPECT_FALSE(DeleteFileW(path.data()));
    EXPECT_FALSE(CreateDirectoryW(path.data(), nullptr));
    // The bad path is tried as target and as source; neither rename may touch the decoys checked
    // next.
    EXPECT_EQ(_wrename(path.data(), wide(dir.file("y")).data()), -1);
    EXPECT_EQ(_wrename(wide(dir.file("x")).data(), path.data()), -1);
    EXPECT_TRUE(testsupport::fileExists(dir.file("x")));
    EXPECT_TRUE(testsupport::fileExists(dir.file("x\xEF\xBF\xBD")));
    EXPECT_EQ(_wfopen(nullptr, w(u"rb")), nullptr);
    // Modes that are not modes.
    for (const char16_t *mode : {u"", u"q", u"rz", u"r+x"}) {
        errno = 0;
        EXPECT_EQ(_wfopen(wide(dir.file("x")).data(), w(mode)), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
}

TEST(Files, RenameDeleteAndFolders) {
    ScratchDir dir;
    testsupport::writeFile(dir.file("a"), {1, 2});
    testsupport::writeFile(dir.file("b"), {3});
    EXPECT_EQ(_wrename(wide(dir.file("a")).data(), wide(dir.file("b")).data()), 0);  // replaces b
    EXPECT_EQ(testsupport::readFile(dir.file("b")), testsupport::Bytes({1, 2}));
    EXPECT_FALSE(testsupport::fileExists(dir.file("a")));

    const std::vector<WCHAR> folder = wide(dir.file("sub"));
    EXPECT_TRUE(CreateDirectoryW(folder.data(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(folder.data(), nullptr));  // exists already
    // Only the last folder of a path is made, and "no/such" does not exist here.
    EXPECT_FALSE(CreateDirectoryW(wide(dir.file("no/such/parent")).data(), nullptr));
    EXPECT_FALSE(DeleteFileW(folder.data()));  // a folder is no file
    EXPECT_TRUE(DeleteFileW(wide(dir.file("b")).data()));
    EXPECT_FALSE(DeleteFileW(wide(dir.file("b")).data()));
    EXPECT_EQ(_waccess(folder.data(), 1), -1);  // no such mode
}

std::string folderOf(const WCHAR *path) {
    std::string out;
    Utf16ToUtf8(path, out);
    return out;
}

TEST(Files, ApplicationDataFolder) {
    ScratchDir dir;
    // HOME points into the scratch folder, so the fallback folder created below never lands in the
    // real home.
    ScopedEnv home("HOME", dir.path().c_str());
    WCHAR path[MAX_PATH];
    {
        // The trailing slash must be gone from the answer.
        ScopedEnv xdg("XDG_DATA_HOME", (dir.path() + "/data/").c_str());
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE));
        EXPECT_EQ(folderOf(path), dir.path() + "/data");
        EXPECT_FALSE(testsupport::fileExists(dir.path() + "/data"));  // not made unless asked
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE));
        struct stat info;
        ASSERT_EQ(stat((dir.path() + "/data").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
    }
    // Unset, empty and relative values all fall back to HOME. The first pass has to create both
    // ".local" and "share"; the later ones find the folder there and must still succeed.
    for (const char *xdg : {static_cast<const char *>(nullptr), "", "relative/data"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        ScopedEnv unset("XDG_DATA_HOME", xdg);
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE));
        EXPECT_EQ(folderOf(path), dir.path() + "/.local/share");
        EXPECT_TRUE(testsupport::fileExists(dir.path() + "/.local/share"));
    }
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x0005, FALSE));  // other folders
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, nullptr, CSIDL_APPDATA, FALSE));
    // A folder whose name does not fit MAX_PATH with its terminator.
    const std::string longName = "/" + std::string(MAX_PATH - 1, 'd');
    // The name has MAX_PATH characters including the slash, so its terminator would be one unit
    // too many for the buffer.
    ScopedEnv tooLong("XDG_DATA_HOME", longName.c_str());
    EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE));
    // One character less fills the buffer exactly. The two settings unwind in reverse order: this
    // one restores the long name, then tooLong restores the value from before.
    ScopedEnv fits("XDG_DATA_HOME", longName.substr(0, MAX_PATH - 1).c_str());
    EXPECT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, FALSE));
    EXPECT_EQ(wcslen16(path), size_t(MAX_PATH - 1));
}

}  // namespace
