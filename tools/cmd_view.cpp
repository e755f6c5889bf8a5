// extimg view: shows pictures in a window on the display, one at a time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "extImage.h"
#include "picture_limits.h"
#include "toolkit.h"

namespace {

// Where the window starts: the first picture's size, made smaller to fit
// this when it is larger.
constexpr int kLargestWidth = 1600, kLargestHeight = 1000;
constexpr COLORREF kBackground = RGB(32, 32, 32);

void printHelp(FILE *out) {
    std::fprintf(out,
                 "usage: extimg view FILE... [--size WxH]\n\n"
                 "Shows the pictures in a window on the X display DISPLAY names, one at a\n"
                 "time, each fitted into the window with its proportions kept (an animated\n"
                 "picture shows its first frame). Right arrow, space or Page Down: the next\n"
                 "picture; left arrow or Page Up: the one before; Home and End: the first and\n"
                 "the last; Escape, Q or closing the window ends.\n"
                 "  --size WxH  the window's client size (without it, the first picture's\n"
                 "              size, made smaller to fit 1600 x 1000)\n");
}

int usageError(const char *message, const char *argument) {
    std::fprintf(stderr, "extimg view: %s%s%s\n", message, argument ? " " : "",
                 argument ? argument : "");
    return 2;
}

bool parseSize(const char *text, int *width, int *height) {
    char *end = nullptr;
    errno = 0;
    const long w = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || (*end != 'x' && *end != 'X')) return false;
    const char *rest = end + 1;
    const long h = std::strtol(rest, &end, 10);
    if (errno != 0 || end == rest || *end != '\0') return false;
    if (w < 1 || h < 1 || w > PictureLimits::maxWindowSide || h > PictureLimits::maxWindowSide)
        return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// The largest rectangle of the picture's proportions inside the window,
// centred.
RECT fitted(int pictureWidth, int pictureHeight, int width, int height) {
    int w = width;
    int h = int((int64_t(pictureHeight) * width + pictureWidth / 2) / pictureWidth);
    if (h > height) {
        h = height;
        w = int((int64_t(pictureWidth) * height + pictureHeight / 2) / pictureHeight);
    }
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    const int left = (width - w) / 2, top = (height - h) / 2;
    return RECT{left, top, left + w, top + h};
}

// Fills the window with the background colour.
void clearWindow(HDC dc, int width, int height) {
    const uint32_t pixel = uint32_t(GetRValue(kBackground)) << 16 |
                           uint32_t(GetGValue(kBackground)) << 8 | GetBValue(kBackground);
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 1;
    info.bmiHeader.biHeight = 1;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc, 0, 0, width, height, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY);
}

// Shows picture `file` in the window; false (and a message) when it cannot
// be loaded: the window then shows the background alone.
bool show(HWND window, const char *file, int width, int height) {
    extImage image;
    WideString path(file);
    const int loaded = path.ok() ? image.loadFile(path.get(), 0) : TK_ERR_FILE_OPEN;
    HDC dc = GetDC(window);
    if (!dc) return false;
    clearWindow(dc, width, height);
    if (loaded == TK_SUCCESS) {
        RECT destination = fitted(image.GetWidth(), image.GetHeight(), width, height);
        // Pictures with an alpha channel are painted through their paint
        // region, so their transparent parts show the window's background.
        RECT whole{0, 0, image.GetWidth(), image.GetHeight()};
        image.DrawPart(dc, &whole, &destination, 0);
    }
    ReleaseDC(window, dc);
    if (loaded != TK_SUCCESS)
        std::fprintf(stderr, "extimg view: %s: %s\n", file, tk_status_text(loaded));
    return loaded == TK_SUCCESS;
}

}  // namespace

int runViewCommand(int argc, char **argv) {
    std::vector<const char *> files;
    int width = 0, height = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0) {
            printHelp(stdout);
            return 0;
        } else if (std::strcmp(arg, "--size") == 0) {
            if (i + 1 >= argc || !parseSize(argv[i + 1], &width, &height))
                return usageError("--size takes WxH, each side from 1 to 16384", nullptr);
            ++i;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usageError("unknown option", arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        printHelp(stderr);
        return 2;
    }
    if (width == 0) {
        extImage first;
        int w = 0, h = 0;
        WideString path(files[0]);
        if (path.ok() && first.GetImageInfo(path.get(), &w, &h) > 0 && w > 0 && h > 0) {
            const RECT room = fitted(w, h, kLargestWidth, kLargestHeight);
            const bool larger = w > kLargestWidth || h > kLargestHeight;
            width = larger ? room.right - room.left : w;
            height = larger ? room.bottom - room.top : h;
        } else {
            width = 640, height = 480;
        }
    }

    HWND window = CreateClientWindow(width, height, WideString("extimg view").get());
    if (!window) {
        std::fprintf(stderr, "extimg view: cannot make a window of %d x %d\n", width, height);
        return 1;
    }
    if (!IsWindowVisible(window)) {
        DestroyWindow(window);
        std::fprintf(stderr, "extimg view: no display to show the window on (DISPLAY)\n");
        return 1;
    }
    const int last = int(files.size()) - 1;
    int current = 0;
    show(window, files[size_t(current)], width, height);
    MSG message;
    while (GetMessageW(&message, window, 0, 0) > 0) {
        if (message.message == WM_CLOSE) break;
        if (message.message != WM_KEYDOWN) continue;
        int next = current;
        switch (message.wParam) {
            case VK_ESCAPE:
            case 'Q':
                next = -1;
                break;
            case VK_RIGHT:
            case VK_SPACE:
            case VK_NEXT:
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
        if (next != current) show(window, files[size_t(next)], width, height);
        current = next;
    }
    DestroyWindow(window);
    return 0;
}
