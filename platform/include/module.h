// Plug-in modules: code that needs a heavy library of its own (FFmpeg, the
// HEIF decoders, the X client library, FreeType and fontconfig, the
// commands of extimg) is built into a shared module that is opened on its
// first use, so that a program maps those libraries only when it needs them.
//
// Every module speaks one C interface. It exports one function,
// `extimage_module`, which returns its table: an ExtimageModule header
// followed by the entry points of its kind. The opener checks the header's
// kind, version and size before anyone calls through the table, so that a
// module of another kind or of another version is refused, never called.
//
// Every module lies in one folder, "extimage" beside the shared libraries
// (the build tree is laid out as an install). A module is found from the
// shared library that asks for it, by that library's own address, or from
// the program's own file as the kernel names it: the environment, the
// working folder and the name a program was started under play no part in
// it. A module once opened stays open for the life of the process.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The start of every module's table.
typedef struct ExtimageModule {
    uint32_t size;     // bytes of the whole table, this header included
    uint32_t version;  // of the kind's table; raised when an entry point changes meaning
    const char *kind;  // what the table holds: "codec", "display", "media", ...
} ExtimageModule;

// The one symbol every module exports, and its type.
#define EXTIMAGE_MODULE_ENTRY "extimage_module"
typedef const ExtimageModule *(*ExtimageModuleEntry)(void);

// The folder, beside the shared libraries, that holds every module.
#define EXTIMAGE_MODULE_FOLDER "extimage"

// Writes into `path` (`size` bytes) the path of module `file` in the module
// folder beside the shared library that holds `anchor`, an address of the
// asking library's own code or data (best an object private to it). A null
// `anchor` names the platform library. Returns the path's length, or 0 with
// the reason in `error` (`errorSize` bytes; either may be null) when
// `anchor` lies in no shared library (an address in a program is refused:
// use extimage_program_module_path) or the path does not fit.
size_t extimage_module_path(const void *anchor, const char *file, char *path, size_t size,
                            char *error, size_t errorSize);

// As extimage_module_path, for a program: the module `file` in
// `folderFromProgram` (relative to the folder of the program's own file,
// as the kernel names it, links resolved; "../lib/extimage" for a program
// in bin/).
size_t extimage_program_module_path(const char *folderFromProgram, const char *file, char *path,
                                    size_t size, char *error, size_t errorSize);

// How a module's calls into other libraries are bound: all at once when it
// is opened, so that a module that needs a symbol its libraries lack is
// refused there, never in the middle of its work; or each on its first call,
// as a program's own libraries are, for the part of a program that is a
// module only to be mapped late (extimg's commands: binding the thousands
// of calls of every library they link would cost each command 0.3 ms).
#define EXTIMAGE_MODULE_BIND_NOW 0
#define EXTIMAGE_MODULE_BIND_LAZILY 1

// Opens the module at `path`, which must start at the root, keeping its
// symbols to itself and binding them as `binding` says, and returns its
// table when it is of `kind` and `version` and at least `size` bytes long.
// Null, with the reason in `error`, when the path is relative, the module is
// missing or does not load, has no entry point, or holds another kind or
// version.
const ExtimageModule *extimage_open_module(const char *path, const char *kind, uint32_t version,
                                           uint32_t size, int binding, char *error,
                                           size_t errorSize);

// Both: the table of module `file` in the module folder beside the library
// that holds `anchor`, its symbols bound now.
const ExtimageModule *extimage_open_module_beside(const void *anchor, const char *file,
                                                  const char *kind, uint32_t version, uint32_t size,
                                                  char *error, size_t errorSize);

#ifdef __cplusplus
}

#include <limits.h>

#include <string>

// For C++ callers: the table of module `file` beside the library that holds
// `anchor`, as the kind's table type `Table` (which starts with its
// ExtimageModule header); null with the reason in `error` (when given).
template <class Table>
const Table *extimageOpenModule(const void *anchor, const char *file, const char *kind,
                                uint32_t version, std::string *error) {
    char reason[PATH_MAX + 128] = "";
    const ExtimageModule *table = extimage_open_module_beside(
        anchor, file, kind, version, sizeof(Table), reason, sizeof(reason));
    if (!table && error) *error = reason;
    return reinterpret_cast<const Table *>(table);
}
#endif
