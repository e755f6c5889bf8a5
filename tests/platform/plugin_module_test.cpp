// Opening plug-in modules: found from the library that asks, or from the
// program's own file, by a path from the root only; a table is handed out
// only when its kind, version and size are the ones asked for; a reason
// for every failure.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "module.h"
#include "platform.h"
#include "test_support.h"

namespace {

const char kProgramAnchor = 0;

// The path the loader mapped the platform library from, and its folder.
std::string platformLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&GetDC), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}
std::string folderOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }
std::string nameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

std::string modulePath(const void *anchor, const char *file, std::string *error) {
    char path[PATH_MAX];
    char reason[256] = "";
    const size_t length =
        extimage_module_path(anchor, file, path, sizeof(path), reason, sizeof(reason));
    *error = reason;
    return length ? std::string(path, length) : std::string();
}

std::string displayModulePath() {
    std::string error;
    return modulePath(nullptr, "extimage_display_x11.so", &error);
}

TEST(PluginModule, PathsAreTakenFromTheLibraryThatAsks) {
    const std::string library = platformLibrary();
    ASSERT_EQ(library.front(), '/');
    const std::string folder = folderOf(library);
    std::string error;
    EXPECT_EQ(modulePath(nullptr, "a.so", &error), folder + "extimage/a.so");
    EXPECT_EQ(modulePath(reinterpret_cast<const void *>(&GetDC), "a.so", &error),
              folder + "extimage/a.so");
    EXPECT_TRUE(error.empty()) << error;

    // The program's own address names no library.
    EXPECT_EQ(modulePath(&kProgramAnchor, "a.so", &error), "");
    EXPECT_FALSE(error.empty());
    error.clear();
    int onTheStack = 0;
    EXPECT_EQ(modulePath(&onTheStack, "a.so", &error), "");
    EXPECT_FALSE(error.empty());

    // A path that does not fit the caller's buffer is refused whole.
    char small[8];
    EXPECT_EQ(extimage_module_path(nullptr, "a.so", small, sizeof(small), nullptr, 0), 0u);
    EXPECT_STREQ(small, "");
}

TEST(PluginModule, AProgramFindsItsModulesFromItsOwnFileWhereverItRuns) {
    char program[PATH_MAX];
    ASSERT_NE(realpath("/proc/self/exe", program), nullptr);
    const std::string want = folderOf(program) + "../lib/extimage/a.so";
    char path[PATH_MAX];
    ASSERT_GT(
        extimage_program_module_path("../lib/extimage", "a.so", path, sizeof(path), nullptr, 0),
        0u);
    EXPECT_EQ(path, want);
    // Neither the working folder nor the environment changes it.
    testsupport::ScratchDir dir;
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    setenv("LD_LIBRARY_PATH", dir.path().c_str(), 1);
    ASSERT_GT(
        extimage_program_module_path("../lib/extimage", "a.so", path, sizeof(path), nullptr, 0),
        0u);
    unsetenv("LD_LIBRARY_PATH");
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(path, want);
}

TEST(PluginModule, OpensATableOfTheKindAskedFor) {
    const std::string display = displayModulePath();
    ASSERT_FALSE(display.empty());
    char error[512] = "";
    const ExtimageModule *table =
        extimage_open_module(display.c_str(), "display", 1, sizeof(ExtimageModule),
                             EXTIMAGE_MODULE_BIND_NOW, error, sizeof(error));
    ASSERT_NE(table, nullptr) << error;
    EXPECT_STREQ(table->kind, "display");
    EXPECT_GT(table->size, sizeof(ExtimageModule));
    // The same table through the opener that finds the path itself.
    EXPECT_EQ(extimage_open_module_beside(nullptr, "extimage_display_x11.so", "display", 1,
                                          table->size, nullptr, 0),
              table);
}

TEST(PluginModule, RefusesEveryOtherModuleWithAReason) {
    const std::string library = platformLibrary();
    const std::string display = displayModulePath();
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("garbage.so"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folderOf(display).c_str()), 0);
    struct Case {
        std::string path;
        const char *kind;
        uint32_t version;
        uint32_t size;
    };
    const uint32_t header = sizeof(ExtimageModule);
    // The bare name and the relative path would open with a plain dlopen:
    // through the loader's search folders, and through the working folder.
    const Case cases[] = {
        {dir.file("missing.so"), "display", 1, header},
        {dir.file("garbage.so"), "display", 1, header},
        {library, "display", 1, header},  // a library with no entry point
        {"", "display", 1, header},
        {"libm.so.6", "display", 1, header},
        {"./" + nameOf(display), "display", 1, header},
        {display, "codec", 1, header},      // another kind
        {display, "display", 2, header},    // another version
        {display, "display", 1, 1u << 20},  // a table shorter than asked for
    };
    for (const int binding : {EXTIMAGE_MODULE_BIND_NOW, EXTIMAGE_MODULE_BIND_LAZILY}) {
        for (const Case &c : cases) {
            char error[512] = "";
            EXPECT_EQ(extimage_open_module(c.path.c_str(), c.kind, c.version, c.size, binding,
                                           error, sizeof(error)),
                      nullptr)
                << c.path << " " << c.kind << " " << binding;
            EXPECT_STRNE(error, "") << c.path << " " << c.kind;
        }
    }
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
