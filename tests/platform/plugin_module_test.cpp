// Opening plug-in modules: found from the library that asks, by a path from
// the root only, with a reason for every failure.
#include "kernel/plugin_module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform.h"
#include "test_support.h"

using platform_internal::modulePathBeside;
using platform_internal::openModuleBeside;
using platform_internal::openModuleEntry;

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

TEST(PluginModule, PathsAreTakenFromTheLibraryThatAsks) {
    const std::string library = platformLibrary();
    ASSERT_EQ(library.front(), '/');
    const std::string folder = folderOf(library);
    std::string error;
    EXPECT_EQ(modulePathBeside(nullptr, "extimage", "a.so", &error), folder + "extimage/a.so");
    EXPECT_EQ(modulePathBeside(reinterpret_cast<const void *>(&GetDC), "", "a.so", &error),
              folder + "a.so");
    EXPECT_TRUE(error.empty()) << error;

    // The program's own path is only the name it was started under.
    EXPECT_EQ(modulePathBeside(&kProgramAnchor, "", "a.so", &error), "");
    EXPECT_FALSE(error.empty());
    error.clear();
    int onTheStack = 0;
    EXPECT_EQ(modulePathBeside(&onTheStack, "", "a.so", &error), "");
    EXPECT_FALSE(error.empty());
}

TEST(PluginModule, OpensAnEntryPointOrSaysWhyNot) {
    const std::string library = platformLibrary();
    void *found = openModuleBeside(nullptr, "", nameOf(library).c_str(), "GetDC", nullptr);
    EXPECT_EQ(found, dlsym(RTLD_DEFAULT, "GetDC"));

    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("garbage.so"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(folderOf(library).c_str()), 0);
    struct Case {
        std::string path;
        const char *entry;
    };
    // The last two would open with a plain dlopen: a bare name through the
    // loader's search folders, a relative path through the working folder.
    const Case cases[] = {
        {dir.file("missing.so"), "entry"},
        {dir.file("garbage.so"), "entry"},
        {library, "no_such_entry_point"},
        {"", "GetDC"},
        {"libm.so.6", "cos"},
        {"./" + nameOf(library), "GetDC"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(openModuleEntry(c.path, c.entry, &error), nullptr) << c.path;
        EXPECT_FALSE(error.empty()) << c.path;
    }
    ASSERT_EQ(chdir(previous), 0);
}

}  // namespace
