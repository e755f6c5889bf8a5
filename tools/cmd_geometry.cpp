// extimg rotate, flip and resize: turning, flipping and resizing a picture
// file into another.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"
#include "toolkit.h"

namespace {

constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr uint32_t kTurnHoldsWholePicture = 1;
// Degrees whose hundredths fit in 32 bits.
constexpr long kLargestDegrees = 21474836;

bool isHelp(const char *arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

void printRotateHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg rotate IN OUT DEGREES [--fill RRGGBB]\n"
                 "       extimg rotate IN OUT --angle DEGREES [--fill RRGGBB]\n\n"
                 "Turns the picture of IN by whole DEGREES, clockwise when positive, and\n"
                 "writes it to OUT in the format of OUT's extension. Quarter turns move the\n"
                 "pixels exactly; other angles enlarge the picture to hold all of it and\n"
                 "fill the corners with --fill (default ffffff, white).\n");
}

void printFlipHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg flip IN OUT --vertical|--horizontal\n\n"
                 "Writes the picture of IN to OUT upside down (--vertical) or mirrored left\n"
                 "to right (--horizontal), in the format of OUT's extension.\n");
}

void printResizeHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg resize IN OUT --size WxH [--mode fast|resample|bicubic]\n\n"
                 "Writes the picture of IN to OUT at W x H pixels (1 to 65535 each), in the\n"
                 "format of OUT's extension. Modes: fast (nearest pixel), resample (area\n"
                 "average when shrinking, bilinear when growing; the default), bicubic.\n");
}

// Collects the two file arguments; false for a third.
bool addFile(const char *command, const char *arg, std::vector<const char *> &files) {
    // Checked before adding, so the list never holds more than two names.
    if (files.size() == 2) {
        std::fprintf(stderr, "extimg %s: unexpected argument '%s'\n", command, arg);
        return false;
    }
    // The order of arrival gives the names their roles: the first is read and the second written.
    files.push_back(arg);
    return true;
}

}  // namespace

// Takes the angle either as a third plain argument or from --angle, which may stand anywhere. The
// angle is kept as text and converted after the loop, so both forms get the same check and
// message. Nothing is loaded until the command line is complete.
int runRotateCommand(int argc, char **argv) {
    const char *command = "rotate";
    std::vector<const char *> files;
    const char *angleText = nullptr;
    COLORREF fill = kWhite;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (isHelp(arg)) {
            printRotateHelp(stdout);
            return 0;
        }
        // The named options are tested before the plain angle below. Otherwise "--fill" after the
        // two file names would be taken for DEGREES.
        if (std::strcmp(arg, "--angle") == 0) {
            if (!(angleText = optionValue(command, argc, argv, &i))) return 2;
        } else if (std::strcmp(arg, "--fill") == 0) {
            const char *value = optionValue(command, argc, argv, &i);
            if (!value) return 2;
            // parseColor writes to fill only when it succeeds, and without --fill the white set
            // above remains.
            if (!parseColor(value, &fill)) {
                std::fprintf(stderr, "extimg rotate: --fill takes RRGGBB, not '%s'\n", value);
                return 2;
            }
        } else if (files.size() == 2 && !angleText) {
            // Stands before the test for a leading '-', which would report -90 as an unknown
            // option. Once an angle is known this branch is closed, and a further plain argument
            // fails in addFile as one too many.
            angleText = arg;  // DEGREES after the files; may be negative
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return unknownOption(command, arg, printRotateHelp);
        } else if (!addFile(command, arg, files)) {
            return 2;
        }
    }
    long degrees = 0;
    // Zero degrees is a valid angle, so a missing one is recognised by the null text and not by
    // the number.
    if (files.size() != 2 || !angleText) {
        printRotateHelp(stderr);
        return 2;
    }
    // The bound keeps degrees * 100 within an int32_t: 21474836 gives 2147483600, just under the
    // limit of 2147483647, and one degree more would pass it.
    if (!parseNumber(angleText, -kLargestDegrees, kLargestDegrees, &degrees)) {
        std::fprintf(stderr, "extimg rotate: DEGREES must be a whole number, not '%s'\n",
                     angleText);
        return 2;
    }

    extImage image;
    if (!loadPicture(command, files[0], image)) return 1;
    // The image object's Rotate turns with a white fill and reports nothing;
    // the command makes the same call itself to offer another fill and to
    // tell when the toolkit refuses (a turned picture too large).
    toolkit().beginAccess(&image.bitmap);
    // The toolkit is given hundredths of a degree, so 90 goes in as 9000. The status is stored and
    // not tested at once, so that endAccess follows beginAccess on failure as well.
    const int status =
        toolkit().rotate(&image.bitmap, int32_t(degrees * 100), kTurnHoldsWholePicture, fill);
    toolkit().endAccess(&image.bitmap);
    if (status != TK_SUCCESS) {
        printFileError(stderr, command, files[0], "cannot be turned by %ld degrees: %s", degrees,
                       tk_status_text(status));
        // Returns before savePicture, so a refused turn does not touch OUT.
        return 1;
    }
    return savePicture(command, image, files[1]) ? 0 : 1;
}

// Mirrors the picture along one axis. As in the other commands here, the arguments may come in any
// order and are all checked before the picture is loaded.
int runFlipCommand(int argc, char **argv) {
    const char *command = "flip";
    std::vector<const char *> files;
    // Counters and not flags, so that repeats show: "--vertical --vertical" adds up to 2 and is
    // refused just as both directions together are.
    int vertical = 0, horizontal = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (isHelp(arg)) {
            printFlipHelp(stdout);
            return 0;
        }
        if (std::strcmp(arg, "--vertical") == 0) {
            ++vertical;
        } else if (std::strcmp(arg, "--horizontal") == 0) {
            ++horizontal;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return unknownOption(command, arg, printFlipHelp);
        } else if (!addFile(command, arg, files)) {
            return 2;
        }
    }
    // The sum must be exactly 1; with none given it is 0. The extra line is printed only when the
    // file names are right and the direction is what is wrong.
    if (files.size() != 2 || vertical + horizontal != 1) {
        if (files.size() == 2)
            std::fprintf(stderr, "extimg flip: give one of --vertical and --horizontal\n");
        printFlipHelp(stderr);
        return 2;
    }
    extImage image;
    if (!loadPicture(command, files[0], image)) return 1;
    // Exactly one counter is 1 by now, so the other branch can only mean --horizontal.
    if (vertical)
        image.FlipVert();
    else
        image.FlipHorz();
    return savePicture(command, image, files[1]) ? 0 : 1;
}

// Resizes to exactly the width and height asked for; the sides are independent, so the proportions
// of IN are not kept by themselves. A missing --mode is fine, but a missing --size is wrong usage.
int runResizeCommand(int argc, char **argv) {
    const char *command = "resize";
    std::vector<const char *> files;
    // Zero stands for a size not given yet. parseSize accepts sides from 1 up, so testing the
    // width alone is enough later.
    int width = 0, height = 0;
    int mode = 1;  // the image object's resample mode
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (isHelp(arg)) {
            printResizeHelp(stdout);
            return 0;
        }
        if (std::strcmp(arg, "--size") == 0) {
            const char *value = optionValue(command, argc, argv, &i);
            if (!value) return 2;
            // Passes its own limit, since the default of 4096 would refuse the larger sizes the
            // help promises. Both sides are set together or not at all.
            if (!parseSize(value, &width, &height, 65535)) {
                std::fprintf(stderr, "extimg resize: --size takes WxH, 1 to 65535 each, not '%s'\n",
                             value);
                return 2;
            }
        } else if (std::strcmp(arg, "--mode") == 0) {
            const char *value = optionValue(command, argc, argv, &i);
            if (!value) return 2;
            // The words become the numbers 0, 1 and 2 that Resample takes. The comparison is
            // exact, so "Fast" is an unknown mode.
            if (std::strcmp(value, "fast") == 0) {
                mode = 0;
            } else if (std::strcmp(value, "resample") == 0) {
                mode = 1;
            } else if (std::strcmp(value, "bicubic") == 0) {
                mode = 2;
            } else {
                std::fprintf(stderr, "extimg resize: unknown mode '%s'\n", value);
                return 2;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return unknownOption(command, arg, printResizeHelp);
        } else if (!addFile(command, arg, files)) {
            return 2;
        }
    }
    // Covers a missing --size as well as a missing file name. Both get the help and status 2
    // before a picture is loaded.
    if (files.size() != 2 || width == 0) {
        printResizeHelp(stderr);
        return 2;
    }
    extImage image;
    if (!loadPicture(command, files[0], image)) return 1;
    // Resample reports success whatever happened: the size tells.
    image.Resample(width, height, mode);
    // Both sides are compared, and a difference in either one ends the command before OUT is
    // written.
    if (image.GetWidth() != width || image.GetHeight() != height) {
        printFileError(stderr, command, files[0], "cannot be resized to %d x %d", width, height);
        return 1;
    }
    return savePicture(command, image, files[1]) ? 0 : 1;
}
