/*
 * Brings a device bitmap and a WBMP file's packed rows into the same Pixels form, top row first,
 * so that a test can compare the drawing with the file's content by a plain ==.
 */
#include "wbmp_test_util.h"

#include "win_gdi.h"

namespace wbmptest {

Pixels devicePixels(HBITMAP bitmap) {
    Pixels out;
    BITMAP facts{};
    if (!bitmap || GetObject(bitmap, sizeof(facts), &facts) == 0) return out;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = facts.bmWidth;
    info.bmiHeader.biHeight = -facts.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> bits(size_t(facts.bmWidth) * size_t(facts.bmHeight));
    HDC screen = GetDC(nullptr);
    const int lines =
        GetDIBits(screen, bitmap, 0, UINT(facts.bmHeight), bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // A partial read counts as a failure and returns the still empty Pixels.
    if (lines != facts.bmHeight) return out;
    out.width = facts.bmWidth;
    out.height = facts.bmHeight;
    // The top byte of a 32-bit BI_RGB pixel is not colour, so it is cleared before comparing.
    for (uint32_t &pixel : bits) pixel &= 0x00FFFFFF;
    out.rgb = std::move(bits);
    return out;
}

int deviceBitsPerPixel(HBITMAP bitmap) {
    BITMAP facts{};
    if (!bitmap || GetObject(bitmap, sizeof(facts), &facts) == 0) return 0;
    return facts.bmBitsPixel;
}

Pixels rowPixels(int width, int height, const Bytes &rows) {
    Pixels out;
    out.width = width;
    out.height = height;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Pixel 0 is the top bit: x = 9 reads bit 6 of the row's second byte.
            const uint8_t byte = rows.at(size_t(y) * rowBytes + size_t(x) / 8);
            out.rgb.push_back((byte >> (7 - x % 8)) & 1 ? kWhite : kBlack);
        }
    return out;
}

}  // namespace wbmptest
