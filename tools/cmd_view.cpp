// extimg view: shows pictures in a window on the display, one at a time.
#include <cstdio>
#include <vector>

#include "cli_args.h"
#include "cli_output.h"
#include "commands.h"
#include "dc_fill.h"
#include "extImage.h"
#include "picture_files.h"
#include "picture_limits.h"
#include "picture_paint.h"
#include "rect_math.h"
#include "sheet_layout.h"
#include "toolkit.h"

namespace {

// Where the window starts: the first picture's size, made smaller to fit
// this when it is larger.
constexpr int kLargestWidth = 1600, kLargestHeight = 1000;
// Used both to clear the window and to blend pictures with alpha; the two must agree, or a
// see-through picture would stand in a box of another shade.
constexpr COLORREF kBackground = RGB(32, 32, 32);

// Shows picture `file` in the window; false (and a message) when it cannot
// be loaded: the window then shows the background alone.
bool show(ErrorReport &report, HWND window, const char *file, int width, int height) {
    extImage image;
    WideString path(file);
    // Declared before the load and in scope until the function ends, so the load runs under its
    // as-shown setting.
    const TkSource job(path.get(), TK_LOAD_AS_SHOWN);
    // A name that is not UTF-8 is treated as a file that cannot be opened, so it takes the same
    // way as a failed load: cleared window, then message.
    const int loaded = path.ok() ? image.loadFile(path.get(), 0) : TK_ERR_FILE_OPEN;
    HDC dc = GetDC(window);
    if (!dc) return false;
    // The whole client area is cleared first, because the picture before may have covered parts
    // that the next one, with other proportions, does not reach.
    fillRect(dc, RECT{0, 0, width, height}, kBackground);
    if (loaded == TK_SUCCESS) {
        RECT destination = fittedInto(image.GetWidth(), image.GetHeight(), width, height);
        // A picture with alpha shows the window's background through it,
        // as much as its alpha lets through.
        paintOverBackground(image, dc, destination, kBackground);
    }
    ReleaseDC(window, dc);
    if (loaded != TK_SUCCESS) report.statusError(file, loaded);
    return loaded == TK_SUCCESS;
}

}  // namespace

// Settles the window size, opens the window, shows the first file and then lets key presses move
// an index through the list. Pictures are loaded anew each time they are shown, so only the index
// is kept between them.
int runViewCommand(int argc, char **argv) {
    int width = 0, height = 0;
    const Option options[] = {
        {.name = "--size",
         .value = cli::size(&width, &height, PictureLimits::maxWindowSide),
         .help = "the window's client size (without it, the first picture's\n"
                 "size, made smaller to fit 1600 x 1000)"},
    };
    CommandLine line(
        {.command = "view",
         .operands = "FILE...",
         .fewest = 1,
         .about = "Shows the pictures in a window on the X display DISPLAY names, one at a\n"
                  "time, each fitted into the window with its proportions kept (an animated\n"
                  "picture shows its first frame). Right arrow, space or Page Down: the next\n"
                  "picture; left arrow or Page Up: the one before; Home and End: the first and\n"
                  "the last; Escape, Q or closing the window ends.\n",
         .options = options});
    if (!line.read(argc, argv)) return line.exitStatus();
    ErrorReport &report = line.report();
    const std::vector<const char *> &files = line.operands();
    // A width of 0 means --size was not given, and the size is then taken from the first picture.
    if (width == 0) {
        extImage first;
        int w = 0, h = 0;
        WideString path(files[0]);
        if (path.ok() && first.GetImageInfo(path.get(), &w, &h) > 0 && w > 0 && h > 0) {
            shownSides(path.get(), &w, &h);
            const RECT room = fittedInto(w, h, kLargestWidth, kLargestHeight);
            // A picture within the limits keeps its size, so 800 x 600 opens as it is, while 3200
            // x 1000 is halved to 1600 x 500.
            const bool larger = w > kLargestWidth || h > kLargestHeight;
            width = larger ? clampedRectWidth(room) : w;
            height = larger ? clampedRectHeight(room) : h;
        } else {
            // The first file's size could not be read; the window opens all the same, so the other
            // files can still be looked at.
            width = 640, height = 480;
        }
    }

    HWND window = CreateClientWindow(width, height, WideString("extimg view").get());
    if (!window) {
        report.line("cannot make a window of %d x %d", width, height);
        return 1;
    }
    // A window can exist without being visible on a display; it is destroyed here because waiting
    // for keys would be pointless.
    if (!IsWindowVisible(window)) {
        DestroyWindow(window);
        report.line("no display to show the window on (DISPLAY)");
        return 1;
    }
    const int last = int(files.size()) - 1;
    int current = 0;
    show(report, window, files[size_t(current)], width, height);
    MSG message;
    // GetMessageW gives 0 for a quit message and -1 for an error, so testing for more than 0 ends
    // the loop on both.
    while (GetMessageW(&message, window, 0, 0) > 0) {
        if (message.message == WM_CLOSE) break;
        if (message.message != WM_KEYDOWN) continue;
        // Starts as the current index, so a key without a meaning here changes nothing.
        int next = current;
        switch (message.wParam) {
            case VK_ESCAPE:
            case 'Q':
                // A break inside the switch leaves only the switch, so -1 carries the wish to end
                // out to the loop.
                next = -1;
                break;
            case VK_RIGHT:
            case VK_SPACE:
            case VK_NEXT:
                // Stops at the last picture instead of wrapping: with three files, index 2 stays
                // 2.
                next = current < last ? current + 1 : current;
                break;
            case VK_LEFT:
            case VK_PRIOR:
                next = current > 0 ? current - 1 : current;
                break;
            case VK_HOME:
                next = 0;
                break;
            case VK_END:
                next = last;
                break;
            default:
                break;
        }
        if (next < 0) break;
        // Drawn only when the index changes, which saves loading the same file again at either end
        // of the list. The result is not used: after a failed load the index still moves, and the
        // next key goes on from there.
        if (next != current) show(report, window, files[size_t(next)], width, height);
        current = next;
    }
    DestroyWindow(window);
    return 0;
}
