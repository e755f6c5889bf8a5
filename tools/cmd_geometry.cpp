// extimg rotate, flip and resize: turning, flipping and resizing a picture
// file into another.
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_files.h"
#include "toolkit.h"

namespace {

// Turns, mirrors or resizes one picture file and writes the result to another. The three commands
// take the same path: the command line is read, the output name and format are checked, the
// picture is loaded into a local extImage, changed there, and saved from that same object. The
// output check comes before the load, so an output that is refused costs no decoding. A step that
// fails reports its error and ends the command before anything is saved.
constexpr COLORREF kWhite = 0x00FFFFFF;
constexpr uint32_t kTurnHoldsWholePicture = 1;
// Degrees whose hundredths fit in 32 bits.
constexpr long kLargestDegrees = 21474836;

}  // namespace

// The angle can come from a third operand or from --angle, and exactly one of them must be
// present. Either way it ends up in degrees before the picture is loaded.
int runRotateCommand(int argc, char **argv) {
    long degrees = 0;
    COLORREF fill = kWhite;
    int format = 0;
    // Held in a variable because it is used twice: in the option table and to parse the third
    // operand. Both forms therefore accept the same range and write to the same degrees.
    const OptionValue angle = cli::number(&degrees, -kLargestDegrees, kLargestDegrees, "DEGREES");
    const Option options[] = {
        {.name = "--angle", .value = angle, .help = "the turn, instead of DEGREES after the files"},
        {.name = "--fill",
         .value = cli::color(&fill),
         .help = "the colour of the corners (default ffffff, white); clear in a\n"
                 "picture with alpha"},
        formatOption(&format),
    };
    CommandLine line(
        {.command = "rotate",
         .operands = "IN OUT [DEGREES]",
         .fewest = 2,
         .most = 3,
         .about = "Turns the picture of IN by whole DEGREES, clockwise when positive, and\n"
                  "writes it to OUT in the format of OUT's extension. Quarter turns move the\n"
                  "pixels exactly; other angles enlarge the picture to hold all of it and\n"
                  "fill the corners with --fill (a picture with alpha leaves them clear).\n"
                  "IN - reads standard input; OUT - writes standard output (with --format).\n",
         .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    // Asks whether the option was given instead of testing degrees, because 0 is both the starting
    // value and an angle in range.
    const bool angleGiven = line.given("--angle");
    if (files.size() == 3 && angleGiven)
        return report.usageError("give DEGREES or --angle, not both");
    if (files.size() == 2 && !angleGiven) return report.usageError("DEGREES is needed");
    // Stores into degrees just as --angle would; text that does not parse, or a number outside the
    // range, ends as a bad value for DEGREES.
    if (files.size() == 3 && !angle.store(files[2]))
        return line.badValue("DEGREES", angle, files[2]);
    // format goes in as --format left it, 0 when absent, and the same variable is later what
    // savePicture is given.
    if (int bad = checkOutput(report, files[1], format, &format)) return bad;

    extImage image;
    if (!loadPicture(report, files[0], image)) return 1;
    // The image object's Rotate turns with a white fill and reports nothing;
    // the command makes the same call itself to offer another fill and to
    // tell when the toolkit refuses (a turned picture too large).
    toolkit().beginAccess(&image.bitmap);
    // The angle is passed in hundredths of a degree, so 90 becomes 9000. The option's range keeps
    // the product inside int32_t: 21474836 * 100 is 2147483600, below the limit of 2147483647,
    // while one degree more would give 2147483700.
    const int status =
        toolkit().rotate(&image.bitmap, int32_t(degrees * 100), kTurnHoldsWholePicture, fill);
    // Comes before the status is looked at, so that the access begun above is also ended when the
    // turn is refused.
    toolkit().endAccess(&image.bitmap);
    if (status != TK_SUCCESS)
        return report.fileError(files[0], "cannot be turned by %ld degrees: %s", degrees,
                                tk_status_text(status));
    return savePicture(report, image, files[1], format) ? 0 : 1;
}

// Flips along one axis per run. Doing both would equal a half turn, which the rotate command
// offers as 180 degrees.
int runFlipCommand(int argc, char **argv) {
    bool vertical = false, horizontal = false;
    int format = 0;
    const Option options[] = {
        {.name = "--vertical", .value = cli::flag(&vertical), .help = "upside down"},
        {.name = "--horizontal", .value = cli::flag(&horizontal), .help = "mirrored left to right"},
        formatOption(&format),
    };
    CommandLine line({.command = "flip",
                      .operands = "IN OUT",
                      .fewest = 2,
                      .most = 2,
                      .about =
                          "Writes the picture of IN to OUT upside down or mirrored, in the format\n"
                          "of OUT's extension. IN - reads standard input; OUT - writes standard\n"
                          "output (with --format).\n",
                      .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    // The flags are equal when neither or both were given, so one comparison refuses both cases.
    // After it exactly one is true, and the else branch below can only mean horizontal.
    if (vertical == horizontal) return report.usageError("give one of --vertical and --horizontal");
    if (int bad = checkOutput(report, files[1], format, &format)) return bad;
    extImage image;
    if (!loadPicture(report, files[0], image)) return 1;
    if (vertical)
        image.FlipVert();
    else
        image.FlipHorz();
    return savePicture(report, image, files[1], format) ? 0 : 1;
}

// --size is marked as required, so once the command line has been read, width and height hold the
// wanted size and no longer the zeros they start with.
int runResizeCommand(int argc, char **argv) {
    int width = 0, height = 0;
    // Starting at 1 is what makes resample the default, so this must agree with the numbers in the
    // --mode choices, which go to Resample unchanged.
    int mode = 1;  // the image object's resample mode
    int format = 0;
    const Option options[] = {
        {.name = "--size",
         .value = cli::size(&width, &height, 65535),
         .help = "the new size",
         .required = true},
        {.name = "--mode",
         .value = cli::choice(&mode, {{"fast", 0}, {"resample", 1}, {"bicubic", 2}}),
         .help = "fast: the nearest pixel; resample: area average when\n"
                 "shrinking, bilinear when growing (the default); bicubic"},
        formatOption(&format),
    };
    CommandLine line({.command = "resize",
                      .operands = "IN OUT",
                      .fewest = 2,
                      .most = 2,
                      .about = "Writes the picture of IN to OUT at W x H pixels, in the format of\n"
                               "OUT's extension. IN - reads standard input; OUT - writes standard\n"
                               "output (with --format).\n",
                      .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    if (int bad = checkOutput(report, files[1], format, &format)) return bad;
    extImage image;
    if (!loadPicture(report, files[0], image)) return 1;
    // Resample reports success whatever happened: the size tells.
    image.Resample(width, height, mode);
    // Either side being off counts as failure: a picture still 800 x 600 after a request for 400 x
    // 300 is reported here and nothing is saved.
    if (image.GetWidth() != width || image.GetHeight() != height)
        return report.fileError(files[0], "cannot be resized to %d x %d", width, height);
    return savePicture(report, image, files[1], format) ? 0 : 1;
}
