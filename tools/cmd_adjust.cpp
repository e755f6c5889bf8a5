// extimg adjust: brightness, contrast, smoothing, anti-aliasing, red-eye
// removal and colour depth of a picture file, written to another.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"

namespace {

void printHelp(FILE *out) {
    std::fprintf(
        out,
        "usage: extimg adjust IN OUT [--brightness N] [--contrast N] [--smooth]\n"
        "                    [--anti-alias DIRECTION] [--red-eye X,Y,W,H] [--depth BITS]\n\n"
        "Changes the picture of IN and writes it to OUT in the format of OUT's\n"
        "extension. The changes are made in this order:\n"
        "  --red-eye X,Y,W,H       red pupils inside the rectangle become dark\n"
        "  --brightness N          -1000 (black) to 1000 (white), tenths of a percent\n"
        "  --contrast N            -1000 (flat gray) to 1000 (doubled), tenths of a percent\n"
        "  --smooth                each pixel the average of its 3 x 3 square\n"
        "  --anti-alias DIRECTION  soften along 0 all directions, 1 rows, 2 columns,\n"
        "                          3 diagonals\n"
        "  --depth BITS            1, 4, 8 (an optimized palette with error diffusion),\n"
        "                          16, 24, 32, 48 or 64 bits per pixel\n");
}

// The changes asked for on the command line, with their values. Each has a flag of its own because
// zero is a valid value: direction 0 means all directions, and a brightness of 0 is accepted too.
struct Adjustments {
    bool brightness = false, contrast = false, smooth = false, antiAlias = false, redEye = false,
         depth = false;
    long brightnessAmount = 0, contrastAmount = 0, direction = 0, bitsPerPixel = 0;
    long eye[4] = {0, 0, 0, 0};  // x, y, width, height

    // Looks at the flags alone, so "--brightness 0" counts as a change although its amount is
    // zero.
    bool any() const { return brightness || contrast || smooth || antiAlias || redEye || depth; }
};

// Reads "X,Y,W,H" by copying each part into a small buffer and giving it to parseNumber. The
// buffers start zeroed, so a copied part is already terminated. On failure some of out may have
// been written, so the caller must not use it then.
bool parseRectangle(const char *text, long out[4]) {
    char parts[4][16] = {};
    const char *p = text;
    for (int i = 0; i < 4; ++i) {
        const size_t length = std::strcspn(p, ",");
        // The first three parts must end at a comma and the fourth at the end of the text. "1,2,3"
        // fails at its third part and "1,2,3,4,5" at its fourth. An empty part fails as well, and
        // so does one longer than 15 characters.
        if (length == 0 || length >= sizeof(parts[i]) || (i < 3) != (p[length] == ','))
            return false;
        std::memcpy(parts[i], p, length);
        // Steps over the comma after the first three parts; after the fourth, p stays on the
        // terminator.
        p += length + (i < 3 ? 1 : 0);
    }
    // A corner may be 0, but a width or height must be at least 1, so the rectangle is never
    // empty.
    return parseNumber(parts[0], 0, 65535, &out[0]) && parseNumber(parts[1], 0, 65535, &out[1]) &&
           parseNumber(parts[2], 1, 65535, &out[2]) && parseNumber(parts[3], 1, 65535, &out[3]);
}

// parseNumber has only narrowed the value to 1 to 64; this refuses the numbers in between, such as
// 2 or 12.
bool isDepth(long bits) {
    for (long d : {1, 4, 8, 16, 24, 32, 48, 64})
        if (bits == d) return true;
    return false;
}

// Makes the changes in their order; false (with a message) at the first
// that fails.
bool adjust(extImage &image, const Adjustments &a, const char *name) {
    if (a.redEye) {
        // Only the top left corner has to lie on the picture. In a picture 100 pixels wide, x = 99
        // passes with a width of 50 and x = 100 is refused.
        if (a.eye[0] >= image.GetWidth() || a.eye[1] >= image.GetHeight()) {
            printFileError(stderr, "adjust", name, "the red-eye rectangle lies off the picture");
            return false;
        }
        // CRect takes the right and bottom edges, not a width and height: 10,20,30,40 becomes
        // 10,20,40,60. The sums reach 131070 at most, well within an int.
        image.RedEyeRemove(CRect(int(a.eye[0]), int(a.eye[1]), int(a.eye[0] + a.eye[2]),
                                 int(a.eye[1] + a.eye[3])));
    }
    if (a.brightness && !image.bright(int(a.brightnessAmount))) {
        printFileError(stderr, "adjust", name, "the brightness cannot be changed");
        return false;
    }
    // The amount was checked against the scale: contrast reports nothing.
    if (a.contrast) image.contrast(int(a.contrastAmount));
    if (a.smooth && !image.Smoothing(0)) {
        printFileError(stderr, "adjust", name, "the picture cannot be smoothed");
        return false;
    }
    if (a.antiAlias) image.AntiAlias(unsigned(a.direction));
    // The depth comes last, so the other changes work on the picture before its colours are
    // reduced to a palette.
    if (a.depth && !image.IncreaseBpp(static_cast<unsigned long>(a.bitsPerPixel))) {
        printFileError(stderr, "adjust", name, "cannot be changed to %ld bits per pixel",
                       a.bitsPerPixel);
        return false;
    }
    return true;
}

}  // namespace

// Checks the whole command line before it opens a file. Options may stand before, between or after
// the two names, and a repeated option keeps its last value. The exit status is 0 on success or
// after the help, 1 when loading, changing or saving fails, and 2 for wrong usage.
int runAdjustCommand(int argc, char **argv) {
    std::vector<const char *> files;
    Adjustments a;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printHelp(stdout);
            return 0;
        }
        const bool takesValue =
            std::strcmp(arg, "--brightness") == 0 || std::strcmp(arg, "--contrast") == 0 ||
            std::strcmp(arg, "--anti-alias") == 0 || std::strcmp(arg, "--red-eye") == 0 ||
            std::strcmp(arg, "--depth") == 0;
        const char *value = nullptr;
        // The value is fetched once for all these options, and i moves past it, so the "-200" of
        // "--brightness -200" is not taken for an unknown option. arg still points at the option
        // for the comparisons and the error message.
        if (takesValue && !(value = optionValue("adjust", argc, argv, &i))) return 2;
        bool good = true;
        if (std::strcmp(arg, "--brightness") == 0) {
            // The flag and good get the same result. A malformed value leaves the flag off, but
            // the test after this chain ends the command anyway.
            a.brightness = good = parseNumber(value, -1000, 1000, &a.brightnessAmount);
        } else if (std::strcmp(arg, "--contrast") == 0) {
            a.contrast = good = parseNumber(value, -1000, 1000, &a.contrastAmount);
        } else if (std::strcmp(arg, "--anti-alias") == 0) {
            a.antiAlias = good = parseNumber(value, 0, 3, &a.direction);
        } else if (std::strcmp(arg, "--red-eye") == 0) {
            a.redEye = good = parseRectangle(value, a.eye);
        } else if (std::strcmp(arg, "--depth") == 0) {
            // isDepth runs only after parseNumber has succeeded and stored the number it looks at.
            a.depth = good = parseNumber(value, 1, 64, &a.bitsPerPixel) && isDepth(a.bitsPerPixel);
        } else if (std::strcmp(arg, "--smooth") == 0) {
            a.smooth = true;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return unknownOption("adjust", arg, printHelp);
        } else if (files.size() == 2) {
            std::fprintf(stderr, "extimg adjust: unexpected argument '%s'\n", arg);
            return 2;
        } else {
            files.push_back(arg);
        }
        if (!good) {
            // good turns false only in the branches that took a value, so value is not null here.
            printFileError(stderr, "adjust", arg, "'%s' is out of range or malformed", value);
            return 2;
        }
    }
    // With two names given the missing change is stated before the help; with a wrong number of
    // names the help stands alone.
    if (files.size() != 2 || !a.any()) {
        if (files.size() == 2) std::fprintf(stderr, "extimg adjust: no change asked for\n");
        printHelp(stderr);
        return 2;
    }
    extImage image;
    if (!loadPicture("adjust", files[0], image)) return 1;
    // Works on the picture in memory. savePicture is called only after every change has gone
    // through, so a failure here does not touch OUT.
    if (!adjust(image, a, files[0])) return 1;
    return savePicture("adjust", image, files[1]) ? 0 : 1;
}
