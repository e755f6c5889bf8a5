// extimg: the command-line program through which a person uses the library.
//
// The program is a launcher that links the C library alone: it answers
// --version and --help itself, and opens the commands, with the libraries
// they link (the toolkit, its codec libraries, the media library), as the
// module extimg_commands.so only when a command runs, bound lazily as a
// program's own libraries are. Started for its version it takes no longer
// than a program printing a line (scripts/bench measures it beside one and
// beside the peers' tools).
//
// The module is found from the program's own file as the kernel names it
// (/proc/self/exe, links resolved), in the module folder of the libraries
// installed beside it (EXTIMG_MODULE_FOLDER, relative to the program's
// folder): never through the environment, the working folder or the name
// the program was started under.
#include <limits.h>

#include <cstdio>
#include <cstring>

#include "command_list.h"
#include "commands_module.h"

#ifndef EXTIMAGE_VERSION
#define EXTIMAGE_VERSION "0"
#endif
#ifndef EXTIMG_MODULE_FOLDER
#define EXTIMG_MODULE_FOLDER "../lib/" EXTIMAGE_MODULE_FOLDER
#endif

namespace {

struct CommandName {
    const char *name;
    const char *summary;  // one line for `extimg --help`
};

#define EXTIMG_NAME(name, Function, summary) {#name, summary},
constexpr CommandName kCommands[] = {EXTIMG_COMMANDS(EXTIMG_NAME)};
#undef EXTIMG_NAME

void printUsage(FILE *out) {
    std::fprintf(out,
                 "usage: extimg COMMAND [ARGS...]\n"
                 "       extimg --help | --version\n\n"
                 "commands:\n");
    for (const CommandName &command : kCommands)
        std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
    std::fprintf(out, "\n'extimg COMMAND --help' describes a command.\n");
}

bool isCommand(const char *name) {
    for (const CommandName &command : kCommands)
        if (std::strcmp(name, command.name) == 0) return true;
    return false;
}

int runCommand(int argc, char **argv) {
    char path[PATH_MAX];
    char reason[PATH_MAX + 128] = "";
    const ExtimageModule *table = nullptr;
    if (extimage_program_module_path(EXTIMG_MODULE_FOLDER, EXTIMG_COMMANDS_FILE, path, sizeof(path),
                                     reason, sizeof(reason)) != 0)
        table = extimage_open_module(path, EXTIMG_COMMANDS_KIND, EXTIMG_COMMANDS_VERSION,
                                     sizeof(ExtimgCommandsModule), EXTIMAGE_MODULE_BIND_LAZILY,
                                     reason, sizeof(reason));
    const auto *commands = reinterpret_cast<const ExtimgCommandsModule *>(table);
    if (!commands || !commands->run) {
        std::fprintf(stderr, "extimg: the commands module cannot be opened: %s\n", reason);
        return 1;
    }
    return commands->run(argc, argv);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char *name = argv[1];
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::printf("extimg %s\n", EXTIMAGE_VERSION);
        return 0;
    }
    if (!isCommand(name)) {
        std::fprintf(stderr, "extimg: unknown command '%s'\n", name);
        printUsage(stderr);
        return 2;
    }
    return runCommand(argc - 1, argv + 1);
}
