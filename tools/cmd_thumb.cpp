// extimg thumb: a thumbnail file of a picture.
#include <cstdio>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"
#include "picture_formats.h"
#include "picture_quality.h"
#include "sheet_layout.h"
#include "toolkit.h"

int runThumbCommand(int argc, char **argv) {
    int boxWidth = 0, boxHeight = 0;
    long quality = 0;
    int format = 0;
    const Option options[] = {
        {.name = "--size",
         .value = cli::size(&boxWidth, &boxHeight, 65535),
         .help = "the box the thumbnail fits into",
         .required = true},
        {.name = "--quality",
         .value = cli::quality(&quality),
         .help = "1 (smallest file) to 100 (best) for JPEG and WebP;\n"
                 "without it JPEG 90, WebP 75"},
        formatOption(&format),
    };
    CommandLine line({.command = "thumb",
                      .operands = "IN OUT",
                      .fewest = 2,
                      .most = 2,
                      .about =
                          "Writes a thumbnail of IN to OUT, in the format of OUT's name (.jpg,\n"
                          ".png, .gif, .tif, .webp, .bmp), as large as fits into W x H with the\n"
                          "picture's proportions kept. An existing OUT is replaced only once the\n"
                          "new file is complete. IN - reads standard input; OUT - writes\n"
                          "standard output (with --format).\n",
                      .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const char *in = line.operands()[0];
    const char *out = line.operands()[1];
    if (int bad = checkOutput(report, out, format, &format)) return bad;
    if (format == 0)
        return report.usageError("%s: name the file %s, or give --format", out,
                                 writtenEndingsText().c_str());
    if (int bad = checkInput(report, in)) return bad;
    WideString source(inputPath(in)), target(outputPath(out));
    if (!source.ok() || !target.ok()) {
        report.fileError(source.ok() ? out : in, "the name is not valid UTF-8");
        return 2;
    }
    // The size read and the thumbnail read one source, so that a pipe or
    // FIFO (standard input) is read once for both.
    const TkSource job(source.get());
    extImage image;
    int width = 0, height = 0;
    const int info = image.GetImageInfo(source.get(), &width, &height);
    if (info != TK_SUCCESS) {
        if (info == -1) return report.fileError(in, "the file is missing");
        return report.statusError(in, info);
    }
    // The thumbnail is upright: it fits the box by the sides shown.
    shownSides(source.get(), &width, &height);
    int fitWidth, fitHeight;
    fitInside(width, height, boxWidth, boxHeight, &fitWidth, &fitHeight);
    if (image.MakeThumbNailFile(source.get(), target.get(), fitWidth, fitHeight, format,
                                int(qualityFactorFor(quality))) != 1)
        return report.fileError(out, "the thumbnail could not be written");
    // Standard output holds the picture when it is OUT: the size goes
    // beside the messages then.
    std::fprintf(isStandardStream(out) ? stderr : stdout, "%s: %d x %d\n", out, fitWidth,
                 fitHeight);
    return 0;
}
