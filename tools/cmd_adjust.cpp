// extimg adjust: brightness, contrast, smoothing, anti-aliasing, red-eye
// removal and colour depth of a picture file, written to another.
#include <cstring>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"

namespace {

// What the command line asked for. The flags are kept apart from the amounts because 0 is a valid
// brightness, contrast and direction, so an amount alone cannot tell whether its option was given.
struct Adjustments {
    bool brightness = false, contrast = false, smooth = false, antiAlias = false, redEye = false,
         depth = false;
    long brightnessAmount = 0, contrastAmount = 0, direction = 0, bitsPerPixel = 0;
    long eye[4] = {0, 0, 0, 0};  // x, y, width, height

    bool any() const { return brightness || contrast || smooth || antiAlias || redEye || depth; }
};

bool parseRectangle(const char *text, long out[4]) {
    char parts[4][16] = {};
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        const size_t length = std::strcspn(p, ",");
        // The first three parts must end at a comma and the fourth must not: "1,2,3" fails at its
        // third part and "1,2,3,4,5" at its fourth. The length limit leaves at least one zero byte
        // in each buffer to end the text.
        if (length == 0 || length >= sizeof(parts[i]) || (i < 3) != (p[length] == ','))
            return false;
        std::memcpy(parts[i], p, length);
        p += length + (i < 3 ? 1 : 0);
    }
    // The corner may be 0 but the size may not. Parts are stored one by one, so out can be partly
    // filled when a later part is refused.
    return parseNumber(parts[0], 0, 65535, &out[0]) && parseNumber(parts[1], 0, 65535, &out[1]) &&
           parseNumber(parts[2], 1, 65535, &out[2]) && parseNumber(parts[3], 1, 65535, &out[3]);
}

// Makes the changes in their order; false (with a message) at the first
// that fails.
bool adjust(extImage &image, const Adjustments &a, const char *name, ErrorReport &report) {
    if (a.redEye) {
        // Only the corner has to lie on the picture; the rectangle may reach past the right or
        // bottom edge. On a picture 100 wide the columns are 0 to 99, so an x of 100 is refused.
        if (a.eye[0] >= image.GetWidth() || a.eye[1] >= image.GetHeight()) {
            report.fileError(name, "the red-eye rectangle lies off the picture");
            return false;
        }
        // CRect takes edges, not a size: 10,20,30,40 becomes left 10, top 20, right 40 and bottom
        // 60.
        image.RedEyeRemove(CRect(int(a.eye[0]), int(a.eye[1]), int(a.eye[0] + a.eye[2]),
                                 int(a.eye[1] + a.eye[3])));
    }
    if (a.brightness && !image.bright(int(a.brightnessAmount))) {
        report.fileError(name, "the brightness cannot be changed");
        return false;
    }
    // The amount was checked against the scale: contrast reports nothing.
    if (a.contrast) image.contrast(int(a.contrastAmount));
    if (a.smooth && !image.Smoothing(0)) {
        report.fileError(name, "the picture cannot be smoothed");
        return false;
    }
    if (a.antiAlias) image.AntiAlias(unsigned(a.direction));
    if (a.depth && !image.IncreaseBpp(static_cast<unsigned long>(a.bitsPerPixel))) {
        report.fileError(name, "cannot be changed to %ld bits per pixel", a.bitsPerPixel);
        return false;
    }
    return true;
}

}  // namespace

int runAdjustCommand(int argc, char **argv) {
    Adjustments a;
    int format = 0;
    // The CommandLine only refers to this array, and the store functions write into a and format,
    // so all of them must stay alive while the line is read. The help promises the changes in the
    // order listed, so the entries must keep the order of the steps in adjust.
    const Option options[] = {
        {.name = "--red-eye",
         .value = {"X,Y,W,H", "X,Y,W,H: a corner from 0,0 and a size from 1x1, each at most 65535",
                   [&a](const char *text) { return parseRectangle(text, a.eye); }},
         .help = "red pupils inside the rectangle become dark"},
        {.name = "--brightness",
         .value = cli::number(&a.brightnessAmount, -1000, 1000),
         .help = "-1000 (black) to 1000 (white), tenths of a percent"},
        {.name = "--contrast",
         .value = cli::number(&a.contrastAmount, -1000, 1000),
         .help = "-1000 (flat gray) to 1000 (doubled), tenths of a percent"},
        {.name = "--smooth",
         .value = cli::flag(&a.smooth),
         .help = "each pixel the average of its 3 x 3 square"},
        {.name = "--anti-alias",
         .value = cli::number(&a.direction, 0, 3, "DIRECTION"),
         .help = "soften along 0 all directions, 1 rows, 2 columns,\n3 diagonals"},
        {.name = "--depth",
         .value = cli::listedNumber(&a.bitsPerPixel, {1, 4, 8, 16, 24, 32, 48, 64}, "BITS"),
         .help = "1, 4, 8 (an optimized palette with error diffusion),\n"
                 "16, 24, 32, 48 or 64 bits per pixel"},
        formatOption(&format),
    };
    CommandLine line({.command = "adjust",
                      .operands = "IN OUT",
                      .fewest = 2,
                      .most = 2,
                      .about =
                          "Changes the picture of IN and writes it to OUT in the format of OUT's\n"
                          "extension. The changes are made in the order listed here. IN - reads\n"
                          "standard input; OUT - writes standard output (with --format).\n",
                      .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    // The smooth flag has no line here because cli::flag set it during the reading; the other
    // options stored only their values.
    a.redEye = line.given("--red-eye");
    a.brightness = line.given("--brightness");
    a.contrast = line.given("--contrast");
    a.antiAlias = line.given("--anti-alias");
    a.depth = line.given("--depth");
    if (!a.any()) return report.usageError("no change asked for");
    // Done before the picture is loaded, so a refused output ends the command early, with the
    // non-zero result as its exit status.
    if (int bad = checkOutput(report, line.operands()[1], format, &format)) return bad;
    const char *in = line.operands()[0];
    extImage image;
    if (!loadPicture(report, in, image)) return 1;
    // By now adjust has reported its failure, and returning here keeps a partly changed picture
    // from being saved.
    if (!adjust(image, a, in, report)) return 1;
    return savePicture(report, image, line.operands()[1], format) ? 0 : 1;
}
