#include "file/plugin_module.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstdio>
#include <cstring>

namespace tk {

void *openToolkitModule(const char *stem, const char *entry) {
    // The folder of the path the dynamic loader mapped the toolkit from.
    Dl_info toolkit{};
    if (dladdr(reinterpret_cast<void *>(&openToolkitModule), &toolkit) == 0 || !toolkit.dli_fname)
        return nullptr;
    const char *slash = std::strrchr(toolkit.dli_fname, '/');
    if (!slash || slash - toolkit.dli_fname >= PATH_MAX) return nullptr;
    const int folderLength = int(slash - toolkit.dli_fname) + 1;

    char path[PATH_MAX];
    const int length =
        std::snprintf(path, sizeof(path), "%.*s%s.so", folderLength, toolkit.dli_fname, stem);
    if (length < 0 || size_t(length) >= sizeof(path)) return nullptr;
    void *module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    void *address = dlsym(module, entry);
    if (!address) dlclose(module);
    return address;
}

}  // namespace tk
