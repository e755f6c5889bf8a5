// extimg sheet: a contact sheet of a folder of pictures.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "picture_formats.h"
#include "sheet_builder.h"

namespace {

void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg sheet DIR|FILE... -o OUT [--cell WxH] [--columns N] [--labels]\n"
                 "                    [--background RRGGBB]\n\n"
                 "Makes a contact sheet: the pictures of DIR (in name order) or the FILEs\n"
                 "given, left to right and top to bottom, each loaded at about its cell's\n"
                 "size on every core, fitted into its cell with its proportions kept and\n"
                 "centred. The sheet is saved in the format of OUT's name (.jpg, .png,\n"
                 ".gif, .tif, .webp, .bmp). Files that cannot be read are named on standard\n"
                 "error and left out.\n"
                 "  -o OUT             the sheet's file\n"
                 "  --cell WxH         the box of each picture (default 200x150)\n"
                 "  --columns N        pictures in a row (default: about a square sheet)\n"
                 "  --labels           each file's name under its cell\n"
                 "  --background RGB   the sheet's colour as hex RRGGBB (default 282828)\n");
}

}  // namespace

// The arguments only fill in the request; no folder is read and nothing is written until all of
// them have parsed. After that come the output format, the list of files and buildSheet, in that
// order, so a usage mistake ends with 2 before any work is done, and a failure of the work ends
// with 1.
int runSheetCommand(int argc, char **argv) {
    SheetRequest request;
    std::vector<std::string> inputs;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument counts as an input, and testing for it first keeps arg[0] meaningful.
        // After "--" a name such as "-a.png" is taken as a file too.
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            printHelp(stdout);
            return 0;
        } else if (arg == "--labels") {
            request.labels = true;
        } else if ((arg == "-o" || arg == "--output") && i + 1 < argc) {
            // The test for i + 1 keeps argv[++i] inside the array. When -o is the last argument,
            // the test fails and the option falls through to unknownOption; the other options that
            // take a value work alike.
            request.output = argv[++i];
        } else if (arg == "--cell" && i + 1 < argc) {
            if (!parseSize(argv[++i], &request.cellWidth, &request.cellHeight)) {
                std::fprintf(stderr, "extimg sheet: --cell wants WxH, each 1 to 4096\n");
                return 2;
            }
        } else if (arg == "--columns" && i + 1 < argc) {
            long columns = 0;
            if (!parseNumber(argv[++i], 1, 1000, &columns)) {
                std::fprintf(stderr, "extimg sheet: --columns wants a number from 1 to 1000\n");
                return 2;
            }
            // parseNumber has already limited the value to 1 to 1000, so narrowing it from long to
            // int loses nothing.
            request.columns = int(columns);
        } else if (arg == "--background" && i + 1 < argc) {
            if (!parseColor(argv[++i], &request.background)) {
                std::fprintf(stderr, "extimg sheet: --background wants a colour as RRGGBB\n");
                return 2;
            }
        } else {
            return unknownOption("sheet", arg.c_str(), printHelp);
        }
    }
    if (inputs.empty() || request.output.empty()) {
        printHelp(stderr);
        return 2;
    }
    // The format comes from the output name alone, with 0 for an extension that is not known.
    // Checking it here saves loading a folder of pictures for a sheet that could not be saved.
    request.outputFormat = formatCodeForPath(request.output);
    if (request.outputFormat == 0) {
        printFileError(stderr, "sheet", request.output.c_str(),
                       "name the sheet .jpg, .png, .gif, .tif, .webp or .bmp");
        return 2;
    }
    for (const std::string &input : inputs) {
        struct stat status;
        // stat follows symbolic links, so a link to a folder is opened as a folder. A path for
        // which stat fails is kept as a plain file, which leaves it to buildSheet to deal with.
        if (stat(input.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
            if (!folderFiles(input, &request.files)) {
                printFileError(stderr, "sheet", input.c_str(), "the folder cannot be read");
                return 1;
            }
        } else {
            request.files.push_back(input);
        }
    }
    if (request.files.empty()) {
        std::fprintf(stderr, "extimg sheet: no files to place\n");
        return 1;
    }
    // Progress is asked for only when standard error is a terminal, which keeps it out of logs and
    // pipes.
    request.progress = isatty(STDERR_FILENO) != 0;
    const SheetOutcome outcome = buildSheet(request, stderr);
    if (!outcome.written) {
        // The error text goes through "%s" so that a percent sign in it, from a file name for
        // instance, is not read as a format.
        printFileError(stderr, "sheet", request.output.c_str(), "%s", outcome.error.c_str());
        return 1;
    }
    std::printf("%s: %d x %d, %d pictures", request.output.c_str(), outcome.width, outcome.height,
                outcome.placed);
    if (outcome.skipped) std::printf(", %d files skipped", outcome.skipped);
    std::printf("\n");
    // Skipped files give status 1 even though the sheet was written: with 10 files of which 2 are
    // skipped, the line ends in ", 2 files skipped" and a script still sees a failure.
    return outcome.skipped ? 1 : 0;
}
