// extimg render: paints a picture into a memory device context of a given
// size with the image object's Draw, and writes what the context holds as
// a BMP file.
#include <string>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_limits.h"
#include "toolkit.h"

namespace {

// Draws one picture into an off-screen bitmap and saves that bitmap, so the file shows what Draw
// would put on a screen of the same size. The command function fills one options record through
// the setters in its option table, then adds the operands once the command line has been read. The
// render step loads the picture, makes the canvas, lays the background, picks the scaling, draws,
// and reads the canvas back into a second image for saving. Each step depends on the one before,
// and a failure returns at once with a message.
enum class Mode { Default, Fast, Resample, Bicubic };

struct Options {
    const char *in = nullptr;
    const char *out = nullptr;
    // Zero until --size is read; that option is required, so render sees sides that passed the
    // limits.
    int width = 0, height = 0;
    Mode mode = Mode::Default;
    // Kept apart from the colour because the colour's starting value, 0, is black, which a user
    // may also ask for.
    bool transparent = false;
    COLORREF transparentColor = 0;
    COLORREF background = RGB(255, 255, 255);
};

// "WxH" with both sides and the whole canvas within the picture limits.
bool parseCanvasSize(const char *text, int *width, int *height) {
    // Parsed into locals, so a refused text leaves the caller's width and height as they were.
    int w = 0, h = 0;
    // The limit on a side does not bound the area: two sides that each pass can still multiply to
    // more pixels than allowed, so the whole canvas is tested as well.
    if (!parseSize(text, &w, &h, PictureLimits::maxSide) || !PictureLimits::fits(w, h))
        return false;
    *width = w;
    *height = h;
    return true;
}

// A memory device context with a canvas of its own, given back when done.
class Canvas {
public:
    // The bitmap is made to match the screen context, not the new memory context: a new memory
    // context holds a one-bit bitmap, and a canvas made to match it would lose its colours.
    Canvas(int width, int height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        // SelectObject returns the object it replaces, so old_ is set only when the context, the
        // bitmap and the selection all succeeded. That is why ok() can test this one field.
        if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        // The first object goes back before the deletes, since GDI does not delete a bitmap that
        // is still selected into a context. Each handle is tested because the constructor may have
        // stopped halfway.
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    // A copy would hold the same handles and delete them a second time.
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    bool ok() const { return old_ != nullptr; }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

int render(ErrorReport &report, const Options &options) {
    WideString in(options.in), out(options.out);
    if (!in.ok() || !out.ok())
        return report.fileError(in.ok() ? options.out : options.in, "the name is not valid UTF-8");
    extImage image;
    const int loaded = image.loadFile(in.get(), 0);
    // IsValid decides whether the load worked, with 0 meaning a usable picture; the load's status
    // only words the message.
    if (image.IsValid() != 0) return report.statusError(options.in, loaded);
    if (options.transparent) image.SetTransColor(options.transparentColor);

    Canvas canvas(options.width, options.height);
    if (!canvas.ok()) {
        report.line("no canvas of %d x %d", options.width, options.height);
        return 1;
    }
    RECT rect{0, 0, options.width, options.height};
    // The same colour at both ends makes the gradient a plain fill. It has to come before Draw,
    // since pixels left unpainted show what is already there.
    image.GradientFill(canvas.dc(), rect, 0, options.background, options.background, 0);

    // The display mode's scaling bits choose the paint; Draw's own rule
    // keeps a chosen one, and a non-zero last argument makes it paint fast.
    const uint32_t scaling = TK_DISPLAY_RESAMPLE | TK_DISPLAY_BICUBIC;
    int flag = 0;
    switch (options.mode) {
        case Mode::Fast:
            // Neither scaling bit is chosen here, and the non-zero flag asks Draw for the fast
            // paint.
            toolkit().setDisplayMode(scaling, 0);
            flag = 1;
            break;
        case Mode::Resample:
            toolkit().setDisplayMode(scaling, TK_DISPLAY_RESAMPLE);
            break;
        case Mode::Bicubic:
            toolkit().setDisplayMode(scaling, TK_DISPLAY_BICUBIC);
            break;
        // Leaves both the display mode and the flag alone, so Draw picks the scaling by the
        // picture's size.
        case Mode::Default:
            break;
    }
    // The target is the whole canvas, so proportions are not kept: a 200 x 100 picture on a 100 x
    // 100 canvas is halved in width only.
    image.Draw(canvas.dc(), &rect, nullptr, flag);

    extImage painted;
    if (!painted.CreateFromHBITMAP(canvas.bitmap(), nullptr)) {
        report.line("the canvas cannot be read");
        return 1;
    }
    const int saved = toolkit().saveFile(out.get(), &painted.bitmap, TK_FMT_BMP, 24, 0, nullptr);
    if (saved != TK_SUCCESS) return report.statusError(options.out, saved);
    return 0;
}

}  // namespace

int runRenderCommand(int argc, char **argv) {
    Options options;
    // One text sets two fields, so this value has its own setter. It refers to the options above,
    // which must outlive the reading of the command line.
    const OptionValue canvasSize = {
        "WxH",
        "WxH, each side from 1 to " + std::to_string(PictureLimits::maxSide) + " and at most " +
            std::to_string(PictureLimits::maxPixels) + " pixels",
        [&options](const char *text) {
            return parseCanvasSize(text, &options.width, &options.height);
        }};
    const Option table[] = {
        {.name = "--size", .value = canvasSize, .help = "the canvas", .required = true},
        {.name = "--mode",
         .value = cli::choice(
             &options.mode,
             {{"fast", Mode::Fast}, {"resample", Mode::Resample}, {"bicubic", Mode::Bicubic}}),
         .help = "how the picture is scaled (without it, pictures larger\n"
                 "than 100 x 100 are resampled, smaller ones painted fast)"},
        {.name = "--transparent",
         .value = cli::color(&options.transparentColor),
         .help = "pixels of this colour are left unpainted"},
        {.name = "--background",
         .value = cli::color(&options.background),
         .help = "the canvas's colour (default ffffff)"},
    };
    CommandLine line(
        {.command = "render",
         .operands = "IN OUT.bmp",
         .fewest = 2,
         .most = 2,
         .about = "Paints the picture IN stretched or squeezed onto a W x H canvas filled with\n"
                  "the background colour and writes the canvas as a 24-bit BMP file. An\n"
                  "existing OUT is replaced only once the new file is complete.\n",
         .options = table});
    if (!line.read(argc, argv)) return line.exitStatus();
    options.in = line.operands()[0];
    options.out = line.operands()[1];
    // Asked of the command line because the colour alone cannot tell a given black from none.
    options.transparent = line.given("--transparent");
    return render(line.report(), options);
}
