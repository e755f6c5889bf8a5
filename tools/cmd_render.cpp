// extimg render: paints a picture into a memory device context of a given
// size with the image object's Draw, and writes what the context holds as
// a BMP file.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_limits.h"
#include "toolkit.h"

namespace {

// Paints one picture onto a canvas of a chosen size and saves the canvas as a 24-bit BMP.
// runRenderCommand has parseOptions fill an Options, then render loads the picture, fills a Canvas
// with the background and lets Draw scale the picture over it. The canvas is read back into a
// second extImage, which saveFile writes. The order matters: transparent colour, background and
// display mode must all be set before Draw, and the canvas must outlive the read-back.
void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg render IN OUT.bmp --size WxH [--mode fast|resample|bicubic]\n"
                 "                     [--transparent RRGGBB] [--background RRGGBB]\n\n"
                 "Paints the picture IN stretched or squeezed onto a W x H canvas filled with\n"
                 "the background colour (default ffffff) and writes the canvas as a 24-bit\n"
                 "BMP file. Without --mode the painting member chooses: pictures larger\n"
                 "than 100 x 100 are resampled, smaller ones painted fast. With\n"
                 "--transparent, pixels of that colour are left unpainted. An existing OUT\n"
                 "is replaced only once the new file is complete.\n");
}

enum class Mode { Default, Fast, Resample, Bicubic };

// A width of 0 means that --size was not given. The transparent colour needs its own flag, because
// its default, 0, is also black, a colour the user may ask for.
struct Options {
    const char *in = nullptr;
    const char *out = nullptr;
    int width = 0, height = 0;
    Mode mode = Mode::Default;
    bool transparent = false;
    COLORREF transparentColor = 0;
    COLORREF background = RGB(255, 255, 255);
};

// "WxH" with both sides and the whole canvas within the picture limits.
bool parseCanvasSize(const char *text, int *width, int *height) {
    // Parsed into locals, so a refused size leaves the options untouched. The sides are checked
    // one by one, then together, since two permitted sides can still make too large a canvas.
    int w = 0, h = 0;
    if (!parseSize(text, &w, &h, PictureLimits::maxSide) || !PictureLimits::fits(w, h))
        return false;
    *width = w;
    *height = h;
    return true;
}

// 0 when the options are complete; else the exit status.
int parseOptions(int argc, char **argv, Options *options) {
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            printHelp(stdout);
            // Help needs a value of its own, as 0 tells the caller to go on and render;
            // runRenderCommand turns -1 into exit status 0.
            return -1;
        }
        const bool takesValue =
            std::strcmp(arg, "--size") == 0 || std::strcmp(arg, "--mode") == 0 ||
            std::strcmp(arg, "--transparent") == 0 || std::strcmp(arg, "--background") == 0;
        if (takesValue) {
            const char *value = optionValue("render", argc, argv, &i);
            if (!value) return 2;
            // Cleared by a branch that refuses its value, so the four options share one error
            // message naming the option and the value.
            bool ok = true;
            if (std::strcmp(arg, "--size") == 0) {
                ok = parseCanvasSize(value, &options->width, &options->height);
            } else if (std::strcmp(arg, "--mode") == 0) {
                if (std::strcmp(value, "fast") == 0)
                    options->mode = Mode::Fast;
                else if (std::strcmp(value, "resample") == 0)
                    options->mode = Mode::Resample;
                else if (std::strcmp(value, "bicubic") == 0)
                    options->mode = Mode::Bicubic;
                else
                    ok = false;
            } else if (std::strcmp(arg, "--transparent") == 0) {
                ok = parseColor(value, &options->transparentColor);
                options->transparent = true;
            } else {
                ok = parseColor(value, &options->background);
            }
            if (!ok) {
                std::fprintf(stderr, "extimg render: bad value for %s: '%s'\n", arg, value);
                return 2;
            }
        } else if (arg[0] == '-' && arg[1] != '\0') {
            // The result must not be 0, which would let render run with options that may still be
            // incomplete. A lone "-" does not come here but is taken as a file name.
            return unknownOption("render", arg);
        } else if (!options->in) {
            options->in = arg;
        } else if (!options->out) {
            options->out = arg;
        } else {
            std::fprintf(stderr, "extimg render: too many files\n");
            return 2;
        }
    }
    // Catches what the loop cannot see: a missing IN, OUT or --size.
    if (!options->in || !options->out || options->width == 0) {
        printHelp(stderr);
        return 2;
    }
    return 0;
}

// A memory device context with a canvas of its own, given back when done.
class Canvas {
public:
    Canvas(int width, int height) {
        HDC screen = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen);
        bitmap_ = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        // old_ is set only when both handles exist and the selection worked, which makes it the
        // single test behind ok().
        if (dc_ && bitmap_) old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        // GDI does not delete a bitmap that is selected into a device context, so the old one goes
        // back first. The separate tests also cover a constructor that got just one of the two
        // handles.
        if (old_) SelectObject(dc_, old_);
        if (bitmap_) DeleteObject(bitmap_);
        if (dc_) DeleteDC(dc_);
    }
    // A copy would hold the same handles, and the second destructor would delete them again.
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

int render(const Options &options) {
    WideString in(options.in), out(options.out);
    if (!in.ok() || !out.ok()) {
        std::fprintf(stderr, "extimg render: a file name is not valid UTF-8\n");
        return 1;
    }
    extImage image;
    const int loaded = image.loadFile(in.get(), 0);
    // Despite its name, IsValid answers non-zero in the failing case here; the status kept from
    // loadFile supplies the words.
    if (image.IsValid() != 0) {
        printFileError(stderr, "render", options.in, "%s", tk_status_text(loaded));
        return 1;
    }
    // Set before Draw, whose unpainted pixels then show the background filled in below.
    if (options.transparent) image.SetTransColor(options.transparentColor);

    Canvas canvas(options.width, options.height);
    if (!canvas.ok()) {
        std::fprintf(stderr, "extimg render: no canvas of %d x %d\n", options.width,
                     options.height);
        return 1;
    }
    RECT rect{0, 0, options.width, options.height};
    // The same colour at both ends turns the gradient into a plain fill. It covers the whole
    // canvas and must come before Draw, or it would paint over the picture.
    image.GradientFill(canvas.dc(), rect, 0, options.background, options.background, 0);

    // The display mode's scaling bits choose the paint; Draw's own rule
    // keeps a chosen one, and a non-zero last argument makes it paint fast.
    const uint32_t scaling = TK_DISPLAY_RESAMPLE | TK_DISPLAY_BICUBIC;
    // Stays 0 except for the fast mode, so the other modes leave the choice to the display mode
    // and Draw's own rule.
    int flag = 0;
    switch (options.mode) {
        case Mode::Fast:
            // The mask names both scaling bits and the value sets neither, so no smoother scaling
            // remains chosen. The two cases below use the same mask, so that choosing one scaling
            // also drops the other.
            toolkit().setDisplayMode(scaling, 0);
            flag = 1;
            break;
        case Mode::Resample:
            toolkit().setDisplayMode(scaling, TK_DISPLAY_RESAMPLE);
            break;
        case Mode::Bicubic:
            toolkit().setDisplayMode(scaling, TK_DISPLAY_BICUBIC);
            break;
        // Leaves the display mode alone, so Draw picks by picture size as the help text describes.
        case Mode::Default:
            break;
    }
    image.Draw(canvas.dc(), &rect, nullptr, flag);

    extImage painted;
    // Reads the painted canvas and not the loaded picture, so the file has the size given by
    // --size and includes the background.
    if (!painted.CreateFromHBITMAP(canvas.bitmap(), nullptr)) {
        std::fprintf(stderr, "extimg render: the canvas cannot be read\n");
        return 1;
    }
    const int saved = toolkit().saveFile(out.get(), &painted.bitmap, TK_FMT_BMP, 24, 0, nullptr);
    if (saved != TK_SUCCESS) {
        printFileError(stderr, "render", options.out, "%s", tk_status_text(saved));
        return 1;
    }
    return 0;
}

}  // namespace

int runRenderCommand(int argc, char **argv) {
    Options options;
    const int parsed = parseOptions(argc, argv, &options);
    // The sign separates the outcomes: negative is help and ends with 0, positive is the exit
    // status of a usage error, and 0 goes on to render.
    if (parsed < 0) return 0;
    if (parsed > 0) return parsed;
    return render(options);
}
