/*
 * Finds the folder of an already loaded library, opens a module file there and returns one
 * symbol's address; a step that fails gives null.
 */
#include "kernel/module_loading.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <cstring>

namespace platform_internal {

void *openModuleBeside(const void *anchor, const char *stem, const char *entry) {
    // The folder of the path the dynamic loader mapped the library from.
    Dl_info library{};
    if (dladdr(anchor, &library) == 0 || !library.dli_fname) return nullptr;
    const char *slash = std::strrchr(library.dli_fname, '/');
    if (!slash || slash - library.dli_fname >= PATH_MAX) return nullptr;
    // Counts the slash too: "/opt/lib/liba.so" gives 9, so "%.*s" prints "/opt/lib/".
    const int folderLength = int(slash - library.dli_fname) + 1;

    char path[PATH_MAX];
    const int length =
        std::snprintf(path, sizeof(path), "%.*s%s.so", folderLength, library.dli_fname, stem);
    if (length < 0 || size_t(length) >= sizeof(path)) return nullptr;
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    void *address = dlsym(module, entry);
    // On success the handle is dropped without a dlclose, which keeps the address valid.
    if (!address) dlclose(module);
    return address;
}

}  // namespace platform_internal
