#include "file/plugin_module.h"

#include <dlfcn.h>

#include <string>

namespace tk {

namespace {

// The folder of the toolkit library as the dynamic loader mapped it, with
// its final '/'; empty when the loader cannot tell.
std::string toolkitFolder() {
    Dl_info where{};
    if (dladdr(reinterpret_cast<void *>(&toolkitFolder), &where) == 0 || !where.dli_fname)
        return {};
    const std::string path = where.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void *openToolkitModule(const char *stem, const char *entry) {
    const std::string folder = toolkitFolder();
    if (folder.empty()) return nullptr;
    void *module = dlopen((folder + stem + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    void *address = dlsym(module, entry);
    if (!address) dlclose(module);
    return address;
}

}  // namespace tk
