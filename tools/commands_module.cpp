// The entry point of the commands module: dispatches to the command named
// by the launcher.
#include "commands_module.h"

#include <cstdio>
#include <cstring>

#include "command_list.h"
#include "commands.h"

namespace {

struct Runner {
    const char *name;
    int (*run)(int argc, char **argv);
};

// Function is pasted between "run" and "Command", so each entry of EXTIMG_COMMANDS needs a
// function of that form declared in commands.h.
#define EXTIMG_RUNNER(name, Function, summary) {#name, run##Function##Command},
constexpr Runner kRunners[] = {EXTIMG_COMMANDS(EXTIMG_RUNNER)};
#undef EXTIMG_RUNNER

int runCommand(int argc, char **argv) {
    // Without a name there is nothing to compare, which counts as wrong usage.
    if (argc < 1 || !argv[0]) return 2;
    for (const Runner &runner : kRunners)
        if (std::strcmp(argv[0], runner.name) == 0) return runner.run(argc, argv);
    std::fprintf(stderr, "extimg: unknown command '%s'\n", argv[0]);
    return 2;
}

constexpr ExtimgCommandsModule kModule = {
    .header = {sizeof(ExtimgCommandsModule), EXTIMG_COMMANDS_VERSION, EXTIMG_COMMANDS_KIND},
    .run = runCommand,
};

}  // namespace

// The header is the struct's first member, so the launcher can cast this pointer back to the whole
// table.
extern "C" const ExtimageModule *extimage_module(void) { return &kModule.header; }
