// extimg play: plays an animated picture once, into a window or as files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "extImage.h"
#include "picture_limits.h"
#include "sheet_layout.h"
#include "toolkit.h"

namespace {

// Plays the frames of a picture once, in a window or, when a folder is given, as a series of PNG
// files. The command reads the file's information first, settles the window size and the rectangle
// the picture fills in it, and hands these to one of the two routes. The window route leaves the
// playing to PlayAnimate. The file route steps through the toolkit's playback states itself,
// cancels the waits, and paints the canvas into an off-screen bitmap from which each step is
// saved.
struct Options {
    const char *file = nullptr;
    const char *framesDir = nullptr;
    int width = 0, height = 0;  // 0: the picture's size
};

// What the window shows after a painted step, written as a PNG file: the
// canvas painted into a picture of the window's size as PlayAnimate paints
// it into the window.
int writeStep(struct_TK_Bitmap *canvas, HDC dc, HBITMAP shown, const CRect &destination,
              const std::string &path) {
    const int painted =
        toolkit().paintBitmap(dc, canvas, nullptr, nullptr, &destination, nullptr, SRCCOPY);
    if (painted != TK_SUCCESS) return painted;
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    toolkit().initBitmapHandle(&picture, sizeof(picture), 1, 1, 1);
    // Reads back the bitmap that dc paints into, not the canvas, so the file has the window's size
    // and includes the area around the fitted picture. This needs shown to be selected into dc, as
    // writeFrames does.
    int status = toolkit().convertDeviceBitmap(dc, &picture, sizeof(picture), shown, nullptr);
    if (status == TK_SUCCESS)
        status = toolkit().saveFile(WideString(path).get(), &picture, TK_FMT_PNG, 24, 0, nullptr);
    // Reached whether or not the conversion and the save worked; the early return above leaves
    // before there is a picture to free.
    toolkit().freeBitmap(&picture);
    return status;
}

// The playback of the frames with every painted step written as a file, as
// fast as the steps come: the waits are cancelled.
int writeFrames(ErrorReport &report, const Options &options, int width, int height,
                const CRect &destination) {
    extImage image;
    HDC screen = GetDC(nullptr);
    const int loaded = image.AniLoadFile(screen, WideString(options.file).get());
    ReleaseDC(nullptr, screen);
    // AniLoadFile reports success as 0; another value is treated as a toolkit status.
    if (loaded != 0) return report.statusError(options.file, loaded);
    // The canvas starts from the canvas's own background, as in a window.
    image.bitmap.BackgroundColor = 0;

    screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP shown = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    // Stays null when the device context, the bitmap or the selection fails. That one value then
    // decides whether a playback is created and whether the old bitmap must be put back at the
    // end.
    HGDIOBJ previous = dc && shown ? SelectObject(dc, shown) : nullptr;
    HPLAYBACK playback = 0;
    int status = previous ? toolkit().createPlayback(&playback, &image.bitmap, image.bitmapList, 0)
                          : TK_ERR_NO_MEMORY;
    // frame starts at -1 so that the first render state makes it 0, the index the frame list
    // expects; the printed number is one higher.
    int steps = 0, frame = -1;
    while (status == TK_SUCCESS) {
        uint32_t state = 0;
        status = toolkit().processPlayback(playback, &state);
        if (status != TK_SUCCESS) break;
        if (state == TK_PLAYBACK_RENDER) ++frame;
        // Clearing counts as a step of its own, so there can be more files than frames: frame 1, a
        // clear and frame 2 give step-001 as frame 1, step-002 as cleared and step-003 as frame 2.
        if (state == TK_PLAYBACK_POST_CLEAR || state == TK_PLAYBACK_POST_RENDER) {
            char name[32];
            // The count goes up before the write, so a failed first write already leaves steps at
            // 1. Three digits are a minimum width: step 1000 gets four, and the buffer has room
            // for the largest int.
            std::snprintf(name, sizeof(name), "step-%03d.png", ++steps);
            const std::string path = std::string(options.framesDir) + "/" + name;
            status = writeStep(&image.bitmap, dc, shown, destination, path);
            if (status != TK_SUCCESS) {
                report.statusError(path.c_str(), status);
                break;
            }
            if (state == TK_PLAYBACK_POST_CLEAR) {
                std::printf("%s  cleared\n", name);
            } else {
                struct_TK_Bitmap item;
                std::memset(&item, 0, sizeof(item));
                toolkit().getFrameListItem(image.bitmapList, uint32_t(frame), &item, sizeof(item));
                std::printf("%s  frame %d  delay %u ms\n", name, frame + 1, item.FrameDelay);
            }
        } else if (state == TK_PLAYBACK_WAIT_INPUT || state == TK_PLAYBACK_WAIT_DELAY) {
            // Ends the wait at once, whether for input or for a delay; the delay is only printed
            // in the list.
            toolkit().cancelPlaybackWait(playback);
        } else if (state == TK_PLAYBACK_END) {
            // Leaves the loop with status still at TK_SUCCESS, which is what makes the function
            // return 0.
            toolkit().endPlayback(playback, TK_PLAYBACK_END_KEEP);
            break;
        }
    }
    // The playback was created on image.bitmap and its frame list, so it is destroyed before
    // AniDelete releases the frames.
    if (playback) toolkit().destroyPlayback(playback, nullptr);
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first.
    if (previous) SelectObject(dc, previous);
    if (shown) DeleteObject(shown);
    if (dc) DeleteDC(dc);
    image.AniDelete();
    // Reports only failures from before the first step. A failed write was already reported under
    // its own path, and by then steps is above 0.
    if (status != TK_SUCCESS && steps == 0) return report.statusError(options.file, status);
    return status == TK_SUCCESS ? 0 : 1;
}

}  // namespace

// Returns 2 for a name that is not valid UTF-8 and 1 when no window can be made. The file is read
// before either route starts, so an unreadable one never opens a window or writes a step.
int runPlayCommand(int argc, char **argv) {
    Options options;
    const Option table[] = {
        {.name = "--size",
         .value = cli::size(&options.width, &options.height, PictureLimits::maxWindowSide),
         .help = "the window's client size; the picture is fitted into it,\n"
                 "proportions kept (without it, the picture's own size)"},
        {.name = "--frames",
         .value = cli::text(&options.framesDir, "DIR", "a folder"),
         .help = "instead of a window, writes what the window shows after\n"
                 "each painted step as DIR/step-001.png, step-002.png, ...\n"
                 "and lists them with the frame and its delay; for use\n"
                 "without a display (no waiting)"},
    };
    CommandLine line(
        {.command = "play",
         .operands = "FILE",
         .fewest = 1,
         .most = 1,
         .about = "Plays the frames of FILE (GIF, WebP, TIFF pages; any other picture is one\n"
                  "frame) once, each for its delay, with its disposal and transparency, and\n"
                  "returns when the last frame's delay is over. The window appears on the X\n"
                  "display DISPLAY names; without one it is played off the screen.\n",
         .options = table});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    options.file = line.operands()[0];
    WideString path(options.file);
    if (!path.ok()) {
        report.fileError(options.file, "the name is not valid UTF-8");
        return 2;
    }

    // The size read here and the frames read by the playback read one
    // source, so an animation from a pipe or FIFO is read once.
    const TkSource source(path.get(), TK_LOAD_AS_SHOWN);
    struct_file_information info;
    std::memset(&info, 0, sizeof(info));
    info.uStructSize = sizeof(info);
    const int read = toolkit().readFileInfo(path.get(), &info, sizeof(info), 0, nullptr);
    if (read != TK_SUCCESS) return report.statusError(options.file, read);
    int width = options.width, height = options.height;
    // A width of 0 means --size was not given, and the picture's own upright size is used. The
    // limit is checked on both sides alike, so it holds even when turning the picture upright
    // swaps them.
    if (width == 0) {
        if (info.Width > PictureLimits::maxWindowSide || info.Height > PictureLimits::maxWindowSide)
            return report.fileError(options.file,
                                    "the picture is larger than a window; give --size");
        width = info.ShownWidth;
        height = info.ShownHeight;
    }
    const CRect destination = fittedInto(info.Width, info.Height, width, height);
    // Leaves before DISPLAY is looked at and before a window is made, which is why --frames works
    // without a display.
    if (options.framesDir) return writeFrames(report, options, width, height, destination);

    const char *display = std::getenv("DISPLAY");
    // An empty DISPLAY counts the same as an unset one. This is only a note on the error output;
    // the playback goes on.
    if (!display || !*display)
        report.line(
            "no display: the window is played off the screen "
            "(--frames DIR writes what it shows)");
    const std::string title = std::string("extimg play ") + options.file;
    HWND window = CreateClientWindow(width, height, WideString(title).get());
    if (!window) {
        report.line("cannot make a window of %d x %d", width, height);
        return 1;
    }
    extImage image;
    image.PlayAnimate(path.get(), window, destination);
    // The canvas belongs to an object that holds no loaded picture.
    toolkit().freeBitmap(&image.bitmap);
    DestroyWindow(window);
    return 0;
}
