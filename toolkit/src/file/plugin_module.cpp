#include "file/plugin_module.h"

#include <string>

#include "kernel/plugin_module.h"

namespace tk {

namespace {

// An address in the toolkit library, by which the platform finds its folder.
const char kToolkitAnchor = 0;

}  // namespace

void *openToolkitModule(const char *stem, const char *entry) {
    const std::string file = std::string(stem) + ".so";
    return platform_internal::openModuleBeside(&kToolkitAnchor, "", file.c_str(), entry, nullptr);
}

}  // namespace tk
