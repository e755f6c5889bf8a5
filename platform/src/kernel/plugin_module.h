// Opening plug-in modules: code that needs a large library of its own (a
// codec library, FFmpeg, FreeType) is built into a shared module that is
// opened on its first use, so that a program maps those libraries only when
// it needs them.
//
// A module is found from the shared library that asks for it: in a folder
// named relative to the folder that library was loaded from, in the build
// tree as in a moved install. The environment, the working folder and the
// name a program was started under play no part in it. A module once opened
// stays open for the life of the process.
#pragma once

#include <string>

namespace platform_internal {

// The path `<folder of the library>/<folder>/<file>` (`folder` empty: the
// library's own folder) of the shared library that holds `anchor`, an
// address of the asking library's own code or data (best an object private
// to it, whose address no other object can stand in for). A null `anchor`
// names the platform library: a program finds its modules from the
// libraries it links, since its own path is only the name it was started
// under. Empty, with the reason in `error` (when given), when `anchor` lies
// in no shared library (an address in the program itself is refused).
std::string modulePathBeside(const void *anchor, const char *folder, const char *file,
                             std::string *error);

// Opens the module at `path`, which must start at the root, binding all of
// its symbols now and keeping them to itself, and returns the address of its
// entry point `entry`. Null, with the reason in `error` (when given), when the
// path is relative, the module is missing or does not load, or it has no such
// entry point.
void *openModuleEntry(const std::string &path, const char *entry, std::string *error);

// Both: the entry point `entry` of module `file` in `folder` beside the
// library that holds `anchor`.
void *openModuleBeside(const void *anchor, const char *folder, const char *file, const char *entry,
                       std::string *error);

}  // namespace platform_internal
