/*
 * Opens a plug-in module from the toolkit library's own folder, which it locates by this
 * function's address.
 */
#include "file/plugin_module.h"

#include "kernel/module_loading.h"

namespace tk {

void *openToolkitModule(const char *stem, const char *entry) {
    return platform_internal::openModuleBeside(reinterpret_cast<const void *>(&openToolkitModule),
                                               stem, entry);
}

}  // namespace tk
