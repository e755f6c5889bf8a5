/*
 * Loads a shared module and resolves one symbol in it, taking failure reasons from dlerror.
 */
#include "plugin_module.h"

#include <dlfcn.h>

namespace movigraph {

void *openPluginEntry(const std::string &path, const char *symbol, std::string *error) {
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) *error = dlerror();
        return nullptr;
    }
    // Clears any older error, so a reason read below comes from dlsym.
    dlerror();
    void *entry = dlsym(module, symbol);
    if (!entry) {
        if (error) {
            // Null when the symbol exists but its value is null.
            const char *reason = dlerror();
            *error = reason ? reason : "entry point not found";
        }
        return nullptr;
    }
    return entry;
}

}  // namespace movigraph
