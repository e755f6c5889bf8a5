// extimg thumb: a thumbnail file of a picture.
#include <cstdio>
#include <string>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_formats.h"
#include "sheet_layout.h"
#include "toolkit.h"

namespace {

void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg thumb IN OUT --size WxH [--quality Q]\n\n"
                 "Writes a thumbnail of IN to OUT, in the format of OUT's name (.jpg,\n"
                 ".png, .gif, .tif, .webp, .bmp), as large as fits into W x H with the\n"
                 "picture's proportions kept. An existing OUT is replaced only once the\n"
                 "new file is complete.\n"
                 "  --quality Q   0 the format's default, 2 best ... 255 smallest\n");
}

}  // namespace

// Checks run from cheap to costly: arguments, output format, text encoding of both names, then the
// picture's header information. The thumbnail is made last, so any earlier error leaves OUT
// untouched.
int runThumbCommand(int argc, char **argv) {
    std::string in, out;
    int boxWidth = 0, boxHeight = 0;
    long quality = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-') {
            // Names fill two slots in order, the input and then the output, and an empty string
            // marks a slot as still open. With both taken, a third name is a usage error.
            if (in.empty())
                in = arg;
            else if (out.empty())
                out = arg;
            else {
                printHelp(stderr);
                return 2;
            }
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            printHelp(stdout);
            return 0;
        } else if (arg == "--size" && i + 1 < argc) {
            // The last argument sets the largest side accepted, here 65535, in place of
            // parseSize's own limit that the sheet's cells use.
            if (!parseSize(argv[++i], &boxWidth, &boxHeight, 65535)) {
                std::fprintf(stderr, "extimg thumb: --size wants WxH\n");
                return 2;
            }
        } else if (arg == "--quality" && i + 1 < argc) {
            if (!parseNumber(argv[++i], 0, 255, &quality)) {
                std::fprintf(stderr, "extimg thumb: --quality wants 0 to 255\n");
                return 2;
            }
        } else {
            return unknownOption("thumb", arg.c_str());
        }
    }
    // boxWidth is still 0 when no --size was given, so this one test also makes the size
    // mandatory.
    if (in.empty() || out.empty() || boxWidth == 0) {
        printHelp(stderr);
        return 2;
    }
    const int format = formatCodeForPath(out);
    if (format == 0) {
        printFileError(stderr, "thumb", out.c_str(),
                       "name the file .jpg, .png, .gif, .tif, .webp or .bmp");
        return 2;
    }
    WideString source(in), target(out);
    if (!source.ok() || !target.ok()) {
        std::fprintf(stderr, "extimg thumb: a name is not valid UTF-8\n");
        return 2;
    }
    extImage image;
    int width = 0, height = 0;
    // The picture's own size is needed before the box can be fitted. A result of -1 means a
    // missing file and gets its own words below; other failures are worded by tk_status_text.
    const int info = image.GetImageInfo(source.get(), &width, &height);
    if (info != TK_SUCCESS) {
        printFileError(stderr, "thumb", in.c_str(), "%s",
                       info == -1 ? "the file is missing" : tk_status_text(info));
        return 1;
    }
    int fitWidth, fitHeight;
    // The box is a limit, not the final size: a 4000 x 3000 picture in a 200 x 200 box gives 200 x
    // 150. The fitted numbers are the ones passed on and printed at the end.
    fitInside(width, height, boxWidth, boxHeight, &fitWidth, &fitHeight);
    // Success is exactly 1 here, unlike GetImageInfo above, which is compared with TK_SUCCESS.
    if (image.MakeThumbNailFile(source.get(), target.get(), fitWidth, fitHeight, format,
                                int(quality)) != 1) {
        printFileError(stderr, "thumb", out.c_str(), "the thumbnail could not be written");
        return 1;
    }
    std::printf("%s: %d x %d\n", out.c_str(), fitWidth, fitHeight);
    return 0;
}
