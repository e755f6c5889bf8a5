#include "dc_fill.h"

#include <cstring>

#include "rect_math.h"

// A colour as a pixel of a 32-bit DIB.
uint32_t pixelOf(COLORREF color) {
    return (uint32_t(GetRValue(color)) << 16) | (uint32_t(GetGValue(color)) << 8) |
           GetBValue(color);
}

// A 32-bit top-down DIB header for `width` x `height` pixels.
BITMAPINFO dibHeader(int width, int height) {
    BITMAPINFO info;
    std::memset(&info, 0, sizeof(info));
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Fills a rectangle of the device context with one colour.
void fillRect(HDC dc, const RECT &rect, COLORREF color) {
    const uint32_t pixel = pixelOf(color);
    BITMAPINFO info = dibHeader(1, 1);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, rect.left, rect.top, clampedRectWidth(rect), clampedRectHeight(rect), 0, 0, 1,
                  1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY);
}
