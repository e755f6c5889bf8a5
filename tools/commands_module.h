// The table of the commands module (module.h): every command of extimg with
// the libraries they use, opened by extimg's launcher only when a command
// runs, so that `extimg --version` and `--help` map no library but the C
// library.
#pragma once

#include "module.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EXTIMG_COMMANDS_KIND "commands"
#define EXTIMG_COMMANDS_VERSION 1
#define EXTIMG_COMMANDS_FILE "extimg_commands.so"

typedef struct ExtimgCommandsModule {
    ExtimageModule header;
    // Runs the command named argv[0] with its arguments; the exit status (0
    // success, 1 failure of the work, 2 wrong usage, also for a name that is
    // no command).
    int (*run)(int argc, char **argv);
} ExtimgCommandsModule;

#ifdef __cplusplus
}
#endif
