// extimg convert: loads a picture and saves it in another format.

#include <cstring>
#include <string>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"
#include "picture_formats.h"
#include "picture_quality.h"
#include "toolkit.h"

namespace {

// Frames the output does not get are named on standard error: the file is
// written with the first. Formats that hold frames get every one, unless a
// depth is asked for (frames are written at the frame list's own).
void noteFramesLeftOut(const char *inName, int format, long depth, int32_t frameCount,
                       ErrorReport &report) {
    if (frameCount <= 1) return;
    size_t count = 0;
    const TkFormatFacts *formats = tk_formats(&count);
    for (size_t i = 0; i < count; ++i) {
        if (formats[i].code != format && formatCodeForName(formats[i].name) != format) continue;
        if (formats[i].writesFrames && depth == 0) return;
        report.line("%s: %d frame%s left out: %s", inName, frameCount - 1,
                    frameCount == 2 ? "" : "s",
                    formats[i].writesFrames
                        ? "--depth writes one picture"
                        : (std::string(formats[i].name) + " holds one picture").c_str());
        return;
    }
}

}  // namespace

int runConvertCommand(int argc, char **argv) {
    int format = 0;
    long quality = 0;  // 0: not given
    long depth = 0;    // 0: not given
    const Option options[] = {
        formatOption(&format),
        {.name = "--quality",
         .value = cli::quality(&quality),
         .help = "1 (smallest file) to 100 (best) for JPEG and WebP;\n"
                 "WebP at 100 is lossless"},
        {.name = "--depth",
         .value = cli::listedNumber(&depth, {1, 2, 4, 8, 16, 24, 32, 48, 64}, "BITS"),
         .help = "bits per pixel of the file: 1, 2, 4, 8, 16 (gray), 24, 32,\n"
                 "48 or 64, as the format holds them; reductions to 8 bits or\n"
                 "fewer choose a palette and diffuse the error. Without it\n"
                 "the picture's own depth, or the nearest the format holds;\n"
                 "with it, an animation is written as its first frame"},
    };
    CommandLine line(
        {.command = "convert",
         .operands = "IN OUT",
         .fewest = 2,
         .most = 2,
         .about = "Loads IN and saves its picture as OUT, in the format OUT's name ends in\n"
                  "(.jpg .jpeg .png .gif .tif .tiff .webp .bmp) or the one --format names,\n"
                  "by name or by toolkit format code (the JPEG-family codes 5, 11, 21, 22,\n"
                  "23, 24, 83, 96, 97, 98 and 101 choose the chroma subsampling).\n"
                  "The picture keeps what the file holds as far as OUT's format does: its\n"
                  "own depth (alpha and 16-bit samples; else the nearest depth the format\n"
                  "holds, GIF at 8 bits), a palette or gray picture's colours, its Exif\n"
                  "block, and every frame of an animation where the format holds frames\n"
                  "(GIF, WebP, TIFF pages); otherwise the first frame, with a note on\n"
                  "standard error.\n"
                  "JPEG is written at quality 90 and WebP at 75 unless --quality says.\n"
                  "A conversion that fails leaves OUT as it was.\n"
                  "IN - reads standard input; OUT - writes standard output (with --format).\n",
         .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const char *inName = line.operands()[0];
    const char *outName = line.operands()[1];
    if (int bad = checkOutput(report, outName, format, &format)) return bad;
    if (!format)
        return report.usageError("%s: cannot tell the format from the name; give --format",
                                 outName);
    if (int bad = checkInput(report, inName)) return bad;

    WideString in(inputPath(inName)), out(outputPath(outName));
    if (!in.ok() || !out.ok()) {
        report.fileError(in.ok() ? outName : inName, "the name is not valid UTF-8");
        return 2;
    }
    // The frames are counted, so that a conversion into a format of one
    // picture can say how many it left out.
    struct_load_options loadOptions;
    toolkit().defaultLoadOptions(&loadOptions, sizeof(loadOptions));
    loadOptions.Flags |= TK_LOAD_COUNT_FRAMES | TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE;
    struct_file_information info;
    std::memset(&info, 0, sizeof(info));
    info.uStructSize = sizeof(info);
    const int status =
        toolkit().convertFile(in.get(), out.get(), format, 0, 0, int32_t(depth),
                              qualityFactorFor(quality), &loadOptions, nullptr, &info);
    // The information is filled once IN is read: a failure before (or a
    // picture cut short) is IN's, one after (a depth the format cannot
    // hold, a file that cannot be created) OUT's.
    const bool inFailed = info.Format == 0 || status == TK_ERR_INCOMPLETE;
    if (status != TK_SUCCESS) return report.statusError(inFailed ? inName : outName, status);
    noteFramesLeftOut(inName, format, depth, info.TotalPages, report);
    return 0;
}
