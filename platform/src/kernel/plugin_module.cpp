// The one opener of plug-in modules (module.h). It is built into the
// platform library, and into extimg's launcher, which links nothing else.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "module.h"

namespace {

void setError(char *error, size_t errorSize, const char *reason, const char *detail = nullptr) {
    if (!error || errorSize == 0) return;
    if (detail)
        std::snprintf(error, errorSize, "%s: %s", detail, reason);
    else
        std::snprintf(error, errorSize, "%s", reason);
}

// An address in the library that holds this opener, for callers that name
// no library.
const char kOpenerAnchor = 0;

// `folder` + "/" + `middle` (when given) + "/" + `file` into `path`, or 0
// when it does not fit.
size_t joinPath(const char *folder, size_t folderLength, const char *middle, const char *file,
                char *path, size_t size, char *error, size_t errorSize) {
    const int length =
        middle ? std::snprintf(path, size, "%.*s/%s/%s", int(folderLength), folder, middle, file)
               : std::snprintf(path, size, "%.*s/%s", int(folderLength), folder, file);
    if (length < 0 || size_t(length) >= size) {
        if (size) path[0] = 0;
        setError(error, errorSize, "the module's path is too long");
        return 0;
    }
    return size_t(length);
}

// The loader's last error (it is cleared by reading), or `fallback`.
const char *loaderError(const char *fallback) {
    const char *reason = dlerror();
    return reason ? reason : fallback;
}

}  // namespace

extern "C" {

size_t extimage_module_path(const void *anchor, const char *file, char *path, size_t size,
                            char *error, size_t errorSize) {
    // The loader's own record of the object holding the address: its name
    // is the path the object was mapped from, and empty for the program.
    Dl_info info{};
    link_map *object = nullptr;
    if (!anchor) anchor = &kOpenerAnchor;
    if (dladdr1(anchor, &info, reinterpret_cast<void **>(&object), RTLD_DL_LINKMAP) == 0 ||
        !object || !object->l_name || object->l_name[0] != '/') {
        if (size) path[0] = 0;
        setError(error, errorSize, "the folder of the library that opens modules is not known");
        return 0;
    }
    const char *library = object->l_name;
    const size_t folderLength = size_t(std::strrchr(library, '/') - library);
    return joinPath(library, folderLength, EXTIMAGE_MODULE_FOLDER, file, path, size, error,
                    errorSize);
}

size_t extimage_program_module_path(const char *folderFromProgram, const char *file, char *path,
                                    size_t size, char *error, size_t errorSize) {
    // The kernel's link to the file the process was started from; unlike
    // argv[0] or PATH, nothing the caller of the program sets changes it.
    char program[PATH_MAX];
    if (!realpath("/proc/self/exe", program) || program[0] != '/') {
        if (size) path[0] = 0;
        setError(error, errorSize, "the program's own file is not known");
        return 0;
    }
    const size_t folderLength = size_t(std::strrchr(program, '/') - program);
    return joinPath(program, folderLength, folderFromProgram, file, path, size, error, errorSize);
}

const ExtimageModule *extimage_open_module(const char *path, const char *kind, uint32_t version,
                                           uint32_t size, int binding, char *error,
                                           size_t errorSize) {
    if (!path || path[0] != '/') {
        setError(error, errorSize, "a module is opened by its path from the root",
                 path ? path : "");
        return nullptr;
    }
    const int bind = binding == EXTIMAGE_MODULE_BIND_LAZILY ? RTLD_LAZY : RTLD_NOW;
    void *module = dlopen(path, bind | RTLD_LOCAL);
    if (!module) {
        setError(error, errorSize, loaderError("the module cannot be opened"));
        return nullptr;
    }
    dlerror();
    const auto entry = reinterpret_cast<ExtimageModuleEntry>(dlsym(module, EXTIMAGE_MODULE_ENTRY));
    if (!entry) {
        setError(error, errorSize, loaderError("the module has no entry point"));
        dlclose(module);
        return nullptr;
    }
    const ExtimageModule *table = entry();
    if (!table || !table->kind || std::strcmp(table->kind, kind) != 0) {
        setError(error, errorSize, "the module is of another kind", path);
        dlclose(module);
        return nullptr;
    }
    if (table->version != version || table->size < size) {
        setError(error, errorSize, "the module is of another version", path);
        dlclose(module);
        return nullptr;
    }
    return table;
}

const ExtimageModule *extimage_open_module_beside(const void *anchor, const char *file,
                                                  const char *kind, uint32_t version, uint32_t size,
                                                  char *error, size_t errorSize) {
    char path[PATH_MAX];
    if (extimage_module_path(anchor, file, path, sizeof(path), error, errorSize) == 0)
        return nullptr;
    return extimage_open_module(path, kind, version, size, EXTIMAGE_MODULE_BIND_NOW, error,
                                errorSize);
}

}  // extern "C"
