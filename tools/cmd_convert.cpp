// extimg convert: loads a picture and saves it in another format.

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"
#include "toolkit.h"

namespace {

// The toolkit's quality factor for a quality in percent: 100 is its best
// factor, 2, and 1 its smallest-file factor, 255.
int32_t qualityFactorFor(long percent) { return int32_t(2 + ((100 - percent) * 253 + 49) / 99); }

// The depth the library's own saving picks for a format.
int32_t usualDepth(int format) { return format == TK_FMT_GIF ? 8 : 24; }

}  // namespace

int runConvertCommand(int argc, char **argv) {
    int format = 0;
    long quality = 0;  // 0: not given
    long depth = 0;    // 0: not given
    const Option options[] = {
        formatOption(&format),
        {.name = "--quality",
         .value = cli::number(&quality, 1, 100, "Q"),
         .help = "1 (smallest file) to 100 (best) for JPEG and WebP;\n"
                 "WebP at 100 is lossless"},
        {.name = "--depth",
         .value = cli::listedNumber(&depth, {1, 2, 4, 8, 16, 24, 32, 48, 64}, "BITS"),
         .help = "bits per pixel of the file: 1, 2, 4, 8, 16 (gray), 24, 32,\n"
                 "48 or 64, as the format holds them; reductions to 8 bits or\n"
                 "fewer choose a palette and diffuse the error. Without it\n"
                 "the picture's own depth, or the format's usual one (GIF 8,\n"
                 "others 24) when the format cannot hold that"},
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
                  "Without --quality and --depth the library's own rules pick the depth\n"
                  "and quality: JPEG at its best quality, GIF at 8 bits, other formats at\n"
                  "24 bits, with one more attempt at another depth when the format cannot\n"
                  "hold the first. A conversion that fails leaves OUT as it was.\n"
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
    extImage image;
    const int loaded = image.loadFile(in.get(), 0);
    if (loaded != TK_SUCCESS) return report.statusError(inName, loaded);

    int status;
    if (quality == 0 && depth == 0) {
        // The library's road: its depth and quality for the format, the
        // white transparent colour and the one second attempt.
        const int saved = image.SaveEx(CStringT(out.get()), format);
        status = saved == format ? TK_SUCCESS : saved;
    } else {
        const int32_t factor = quality ? qualityFactorFor(quality) : 0;
        status =
            toolkit().saveFile(out.get(), &image.bitmap, format, int32_t(depth), factor, nullptr);
        // Without --depth a format that cannot hold the picture's own depth
        // gets its usual one.
        if (status == TK_ERR_BPP && depth == 0)
            status = toolkit().saveFile(out.get(), &image.bitmap, format, usualDepth(format),
                                        factor, nullptr);
    }
    if (status != TK_SUCCESS) return report.statusError(outName, status);
    return 0;
}
