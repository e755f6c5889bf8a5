#include "kernel/plugin_module.h"

#include <dlfcn.h>
#include <link.h>

#include <utility>

namespace platform_internal {

namespace {

void setError(std::string *error, std::string reason) {
    if (error) *error = std::move(reason);
}

// An address in the platform library, for callers that name no library.
const char kPlatformAnchor = 0;

// The loader's last error, taken once (it is cleared by reading).
std::string loaderError(const char *fallback) {
    const char *reason = dlerror();
    return reason ? reason : fallback;
}

}  // namespace

std::string modulePathBeside(const void *anchor, const char *folder, const char *file,
                             std::string *error) {
    // The loader's own record of the object holding the address: its name
    // is the path the object was mapped from, and empty for the program.
    Dl_info info{};
    link_map *object = nullptr;
    if (!anchor) anchor = &kPlatformAnchor;
    if (dladdr1(anchor, &info, reinterpret_cast<void **>(&object), RTLD_DL_LINKMAP) == 0 ||
        !object || !object->l_name || object->l_name[0] != '/') {
        setError(error, "the folder of the library that opens modules is not known");
        return {};
    }
    const std::string library = object->l_name;
    std::string path = library.substr(0, library.rfind('/') + 1);
    if (folder && *folder) path.append(folder).append("/");
    return path.append(file);
}

void *openModuleEntry(const std::string &path, const char *entry, std::string *error) {
    if (path.empty() || path[0] != '/') {
        setError(error, "'" + path + "': a module is opened by its path from the root");
        return nullptr;
    }
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        setError(error, loaderError("the module cannot be opened"));
        return nullptr;
    }
    dlerror();
    void *address = dlsym(module, entry);
    if (!address) {
        setError(error, loaderError("the entry point is missing"));
        dlclose(module);
    }
    return address;
}

void *openModuleBeside(const void *anchor, const char *folder, const char *file, const char *entry,
                       std::string *error) {
    const std::string path = modulePathBeside(anchor, folder, file, error);
    return path.empty() ? nullptr : openModuleEntry(path, entry, error);
}

}  // namespace platform_internal
