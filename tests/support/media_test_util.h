// Helpers for the media tests: the test movies and the colours of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"
#include "win_gdi.h"

namespace mediatest {

// A movie or sound file under tests/data/movie.
inline std::string moviePath(const std::string &name) {
    return testsupport::dataPath("movie/" + name);
}

// The pixels of a device bitmap as 0x00RRGGBB, top row first; empty when
// the handle is no live bitmap.
inline std::vector<uint32_t> bitmapPixels(HBITMAP bitmap, int *width, int *height) {
    BITMAP facts{};
    if (GetObject(bitmap, sizeof(facts), &facts) != int(sizeof(facts))) return {};
    *width = facts.bmWidth;
    *height = facts.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = facts.bmWidth;
    info.bmiHeader.biHeight = -facts.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(size_t(facts.bmWidth) * size_t(facts.bmHeight));
    HDC screen = GetDC(nullptr);
    const int rows =
        GetDIBits(screen, bitmap, 0, UINT(facts.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != facts.bmHeight) return {};
    for (uint32_t &pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

// True when two colours differ by at most `tolerance` in each channel.
inline bool near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The test movies show four quadrants: red, green / blue, white. Lossy
// coding keeps each quadrant's middle within a few steps of its colour.
constexpr uint32_t kQuadrantColors[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
constexpr int kColorTolerance = 12;

// The colour in the middle of quadrant `q` (0 top left, 1 top right,
// 2 bottom left, 3 bottom right) of a picture of that size.
inline uint32_t quadrantMiddle(const std::vector<uint32_t> &pixels, int width, int height, int q) {
    const int x = (q % 2) * width / 2 + width / 4;
    const int y = (q / 2) * height / 2 + height / 4;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

}  // namespace mediatest
