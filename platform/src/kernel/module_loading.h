// Opening plug-in modules: code that needs a library of its own (a codec
// library, the X client library) is built into a module that is opened on
// first use, so that a program maps those libraries only when it needs them.
#pragma once

namespace platform_internal {

// Opens the module `stem`.so in the folder of the shared library that holds
// `anchor` (an address of that library's code), in the build tree as in an
// install, and returns the address of its entry point `entry`, or null when
// the module or the entry point is missing. The folder comes from the loaded
// library alone, never from the environment or the working folder. A module
// stays open for the life of the process.
void *openModuleBeside(const void *anchor, const char *stem, const char *entry);

}  // namespace platform_internal
