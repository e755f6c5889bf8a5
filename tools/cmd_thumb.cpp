// extimg thumb: a thumbnail file of a picture.
#include <cstdio>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "file_uri.h"
#include "picture_files.h"
#include "picture_formats.h"
#include "picture_quality.h"
#include "sheet_layout.h"
#include "toolkit.h"

namespace {

// A picture the toolkit does not read, but the image object does with the
// library's own codec (WBMP): loaded whole, reduced to fit and written. 0
// on success, else the exit status after the error.
int thumbnailThroughImage(ErrorReport &report, const char *in, const char *out, int boxWidth,
                          int boxHeight, int format, int *fitWidth, int *fitHeight) {
    extImage image;
    if (!loadPicture(report, in, image)) return 1;
    fitInside(image.GetWidth(), image.GetHeight(), boxWidth, boxHeight, fitWidth, fitHeight);
    if (*fitWidth != image.GetWidth() || *fitHeight != image.GetHeight()) {
        // Averaged in colour, so that the reduced lines of a one-bit picture
        // become greys rather than vanishing between the samples.
        if (image.GetBpp() < 24) image.IncreaseBpp(24);
        image.Resample(*fitWidth, *fitHeight, 1);
        if (image.GetWidth() != *fitWidth || image.GetHeight() != *fitHeight)
            return report.fileError(in, "cannot be reduced to %d x %d", *fitWidth, *fitHeight);
    }
    return savePicture(report, image, out, format) ? 0 : 1;
}

// Writes the thumbnail of `in` (read as `source`) into `out` (`target`)
// and tells its size; 0 on success, else the exit status after the error.
int writeThumbnail(ErrorReport &report, const char *in, const char *out, unsigned short *source,
                   unsigned short *target, int boxWidth, int boxHeight, int format, long quality,
                   int *fitWidth, int *fitHeight) {
    // The size read and the thumbnail read one source, so that a pipe or
    // FIFO (standard input) is read once for both.
    const TkSource job(source);
    extImage image;
    int width = 0, height = 0;
    const int info = image.GetImageInfo(source, &width, &height);
    if (info == -1) return report.fileError(in, "the file is missing");
    if (info != TK_SUCCESS) {
        int bitsPerPixel = 0;
        if (image.GetFileDemention(source, width, height, bitsPerPixel, nullptr) != 1)
            return report.statusError(in, info);
        return thumbnailThroughImage(report, in, out, boxWidth, boxHeight, format, fitWidth,
                                     fitHeight);
    }
    // The thumbnail is upright: it fits the box by the sides shown.
    shownSides(source, &width, &height);
    fitInside(width, height, boxWidth, boxHeight, fitWidth, fitHeight);
    if (image.MakeThumbNailFile(source, target, *fitWidth, *fitHeight, format,
                                int(qualityFactorFor(quality))) != 1)
        return report.fileError(out, "the thumbnail could not be written");
    return 0;
}

}  // namespace

int runThumbCommand(int argc, char **argv) {
    int boxWidth = 0, boxHeight = 0;
    long quality = 0;
    int format = 0;
    const Option options[] = {
        {.name = "--size",
         .value = cli::box(&boxWidth, &boxHeight, 65535),
         .help = "the box the thumbnail fits into; one number N is\n"
                 "an N x N square",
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
                          "new file is complete. The thumbnail is upright and in sRGB, and a\n"
                          "picture smaller than the box keeps its size. IN may be a path or a\n"
                          "file:// URI (file:///path, file://localhost/path), as a file manager\n"
                          "passes it; other URIs are refused, nothing is fetched. IN - reads\n"
                          "standard input; OUT - writes standard output (with --format).\n",
                      .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const char *out = line.operands()[1];
    const LocalFile input = localFileOf(line.operands()[0]);
    if (!input.ok) return report.fileError(line.operands()[0], "%s", input.reason.c_str());
    const char *in = input.path.c_str();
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
    int fitWidth = 0, fitHeight = 0;
    if (int failed = writeThumbnail(report, in, out, source.get(), target.get(), boxWidth,
                                    boxHeight, format, quality, &fitWidth, &fitHeight))
        return failed;
    // Standard output holds the picture when it is OUT: the size goes
    // beside the messages then.
    std::fprintf(isStandardStream(out) ? stderr : stdout, "%s: %d x %d\n", out, fitWidth,
                 fitHeight);
    return 0;
}
