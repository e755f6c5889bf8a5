// extimg: the command-line program through which a person uses the library.
#include <cstdio>
#include <cstring>

#include "commands.h"

#ifndef EXTIMAGE_VERSION
// Used when the build does not define the version. A definition from outside has to be a quoted
// string too, as it is printed with %s.
#define EXTIMAGE_VERSION "0"
#endif

namespace {

// Both the help text and the dispatch in main read this table, so a new command needs a row here
// and its declaration in commands.h. Names are compared whole, and the usage text pads them to 8
// columns.
const Command kCommands[] = {
    {"sheet", "make a contact sheet of a folder of pictures", runSheetCommand},
    {"thumb", "write a thumbnail of a picture, its proportions kept", runThumbCommand},
    {"info", "print the size, depth, format, frames and alpha of picture files", runInfoCommand},
    {"convert", "load a picture and save it in another format, depth or quality",
     runConvertCommand},
    {"render", "paint a picture onto a canvas of a given size and write it as BMP",
     runRenderCommand},
    {"wbmp", "decode a WBMP file, or copy one through the decoder and encoder", runWbmpCommand},
    {"date", "print when photos were taken, from their Exif dates", runDateCommand},
    {"poster", "write the poster frame of a movie as a BMP file", runPosterCommand},
    {"rotate", "turn a picture by whole degrees", runRotateCommand},
    {"flip", "flip a picture upside down or mirror it", runFlipCommand},
    {"resize", "resize a picture to a width and height", runResizeCommand},
    {"adjust", "change brightness, contrast, smoothness, red eyes or depth", runAdjustCommand},
    {"play", "play an animated picture once, in a window or as one file per step", runPlayCommand},
    {"view", "show pictures in a window, one at a time, with the arrow keys", runViewCommand},
};

// The caller picks the stream: standard output when help was asked for, standard error when it
// follows a mistake.
void printUsage(FILE *out) {
    std::fprintf(out,
                 "usage: extimg COMMAND [ARGS...]\n"
                 "       extimg --help | --version\n\n"
                 "commands:\n");
    for (const Command &command : kCommands)
        std::fprintf(out, "  %-8s %s\n", command.name, command.summary);
    std::fprintf(out, "\n'extimg COMMAND --help' describes a command.\n");
}

}  // namespace

// The count is worked out from the array, so it follows the table when rows are added. The array
// lives as long as the program, and the caller must not free it.
const Command *commandTable(int *count) {
    *count = int(sizeof(kCommands) / sizeof(kCommands[0]));
    return kCommands;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char *name = argv[1];
    // The program's own options are looked at before the table and only in first place; after a
    // command name, --help belongs to that command.
    if (std::strcmp(name, "--help") == 0 || std::strcmp(name, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(name, "--version") == 0) {
        std::printf("extimg %s\n", EXTIMAGE_VERSION);
        return 0;
    }
    // The arguments are shifted by one, so the command finds its own name in argv[0] and starts
    // reading at 1. For "extimg thumb a.jpg b.png", argc goes from 4 to 3. The command's result
    // becomes the exit status unchanged.
    for (const Command &command : kCommands)
        if (std::strcmp(name, command.name) == 0) return command.run(argc - 1, argv + 1);
    std::fprintf(stderr, "extimg: unknown command '%s'\n", name);
    printUsage(stderr);
    return 2;
}
