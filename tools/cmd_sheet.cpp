// extimg sheet: a contact sheet of a folder of pictures.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "picture_formats.h"
#include "picture_quality.h"
#include "sheet_builder.h"
#include "toolkit.h"

// Turns the command line into one sheet request, has the sheet built from it and prints a one-line
// summary. The option setters write straight into the request, so the checks after reading work on
// its fields: first which kind of output was asked for, then its format, then the list of files.
// Folders are expanded in place, so the files keep the order of the operands. The status is 0 only
// when a sheet was written and no file was skipped.
int runSheetCommand(int argc, char **argv) {
    SheetRequest request;
    const Option options[] = {
        {.name = "-o",
         .alias = "--output",
         .value = cli::text(&request.output, "OUT", "a file name"),
         .help = "the sheet's file"},
        {.name = "--zoom",
         .value = cli::text(&request.zoom, "OUT", "a file name"),
         .help = "instead of one file, the sheet as a zoomable pyramid\n"
                 "(OUT.dzi, OUT_files/) and the web page OUT.html that\n"
                 "shows it, naming the picture under the pointer"},
        {.name = "--cell",
         .value = cli::size(&request.cellWidth, &request.cellHeight, 4096),
         .help = "the box of each picture (default 200x150)"},
        {.name = "--columns",
         .value = cli::number(&request.columns, 1, 1000),
         .help = "pictures in a row (default: about a square sheet)"},
        {.name = "--rows",
         .value = cli::number(&request.rowsPerPage, 1, 65535),
         .help = "rows on a page, pages NAME-1.EXT, NAME-2.EXT ...\n"
                 "(default: one page, or the pages the format or memory needs)"},
        {.name = "--labels",
         .value = cli::flag(&request.labels),
         .help = "each file's name under its cell"},
        {.name = "--no-movies",
         .value = {"", "",
                   [&request](const char *) {
                       // The option switches a setting off, which the plain flag setter used for
                       // --labels would not do; returning true accepts the option.
                       request.movies = false;
                       return true;
                   }},
         .help = "leave the movies of DIR out (by default each has a cell\n"
                 "of its first frame, marked with its running time)"},
        {.name = "--quality",
         .value = cli::quality(&request.quality),
         .help = "1 (smallest file) to 100 (best) for JPEG and WebP;\n"
                 "without it JPEG 90, WebP 75"},
        {.name = "--background",
         .value = cli::color(&request.background),
         .help = "the sheet's colour (default 282828)"},
    };
    CommandLine line(
        {.command = "sheet",
         .operands = "DIR|FILE...",
         .fewest = 1,
         .about = "Makes a contact sheet: the pictures of DIR (in name order) or the FILEs\n"
                  "given, left to right and top to bottom, each loaded at about its cell's\n"
                  "size on every core, fitted into its cell with its proportions kept and\n"
                  "centred. The sheet is saved in the format of OUT's name (.jpg, .png,\n"
                  ".gif, .tif, .webp, .bmp). In DIR, files that are not pictures (notes,\n"
                  "sidecar files beside photos, sound files) and subfolders are skipped\n"
                  "without a word; pictures that cannot be read are named on standard error\n"
                  "and left out. Movies in DIR (MP4, MOV, 3GP, Matroska, WebM: told by their\n"
                  "first bytes) are shown by their first frame, upright, with a dark strip\n"
                  "along the bottom holding a play mark and the running time.\n"
                  "Pictures with alpha are laid over the background colour. A sheet\n"
                  "larger than the format holds (JPEG 65500 pixels a side, WebP 16383) is\n"
                  "written as pages NAME-1.EXT, NAME-2.EXT ... beside OUT, with a note,\n"
                  "and so is one whose page would be too large for memory.\n"
                  "With --zoom OUT the sheet is one zoomable picture however large: a\n"
                  "pyramid of 256-pixel JPEG tiles (OUT.dzi, OUT_files/), and OUT.html, a\n"
                  "page that shows it in a web browser, opened from the disk or from a web\n"
                  "server, with each file's name, date and size under the pointer;\n"
                  "OUT.json lists the cells and OUT_viewer/ holds the page's viewer.\n",
         .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const bool zoom = !request.zoom.empty();
    // True when both names are given or neither is, since the two sides are then equal; exactly
    // one of them lets the command go on.
    if (zoom == !request.output.empty())
        return report.usageError(
            "name the sheet with -o OUT or the zoomable sheet with --zoom OUT");
    // Kept in a variable of its own because output may point into its characters until the last
    // line is printed. With --zoom wall it holds wall.html.
    const std::string zoomPage = request.zoom + ".html";
    const char *output = zoom ? zoomPage.c_str() : request.output.c_str();
    if (zoom) {
        request.outputFormat = TK_FMT_JPEG;  // the pyramid's tiles
    } else {
        // The format comes from the ending of the name alone, and an unknown ending is refused
        // before any folder is read.
        request.outputFormat = formatCodeForPath(request.output);
        if (request.outputFormat == 0)
            return report.usageError("%s: name the sheet %s", output, writtenEndingsText().c_str());
    }
    for (const char *input : line.operands()) {
        struct stat status;
        // stat follows links, so a link to a folder is expanded like the folder itself. A name
        // that stat fails on is not refused here; it joins the list as a file.
        if (stat(input, &status) == 0 && S_ISDIR(status.st_mode)) {
            // The options are all read by now, so --no-movies works wherever it stands on the
            // command line. This filter applies to folders; a file named directly is added without
            // it.
            if (!folderFiles(input, request.movies, &request.files))
                return report.fileError(input, "the folder cannot be read");
        } else {
            request.files.push_back(input);
        }
    }
    // At least one operand is required and a plain name always adds an entry, so the list is empty
    // only when each operand was a folder that gave no files.
    if (request.files.empty()) {
        report.line("no files to place");
        return 1;
    }
    // Progress is asked for only when standard error is a terminal, so a log file does not fill up
    // with it.
    request.progress = isatty(STDERR_FILENO) != 0;
    const SheetOutcome outcome = buildSheet(request, report.stream());
    if (!outcome.written) return report.fileError(output, "%s", outcome.error.c_str());
    // The summary is put together in pieces, for example "wall.jpg: 3 pages of 1600 x 1200, 40
    // pictures, 2 files skipped"; the page count appears only above one page, and the skipped
    // count only when it is not zero.
    std::printf("%s: ", output);
    if (outcome.pages > 1) std::printf("%d pages of ", outcome.pages);
    if (zoom) std::printf("zoomable ");
    std::printf("%d x %d, %d pictures", outcome.width, outcome.height, outcome.placed);
    if (outcome.skipped) std::printf(", %d files skipped", outcome.skipped);
    std::printf("\n");
    // A sheet that was written still gives 1 when files were skipped, so a script can tell it from
    // a complete one.
    return outcome.skipped ? 1 : 0;
}
