/*
 * Turns a colour into one ready-made pixel of a bitmap's format and stamps it along a row.
 * Matching the colour to the palette or packing its channels is done once per pattern, so filling
 * a span only copies bytes or sets indices. A pattern fits only rows of the depth it was made for.
 */
#include "kernel/pixel_fill.h"

#include <algorithm>
#include <cstring>

#include "kernel/pixel_rows.h"
#include "nearest_color.h"

namespace tk {

FillPattern fillPatternFor(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory,
                           COLORREF color) {
    FillPattern pattern;
    pattern.bitsPerPixel = bitmap->BitsPerPixel;
    const uint8_t red = GetRValue(color), green = GetGValue(color), blue = GetBValue(color);
    if (isPaletteDepth(bitmap->BitsPerPixel)) {
        const uint32_t used = usedColours(bitmap, memory);
        // At least one entry is searched, even when the bitmap reports no used colours.
        pattern.index =
            NearestColorIndex(memory->palette.data(), used ? used : 1, {red, green, blue});
    } else if (bitmap->BitsPerPixel >= 48) {
        // Exact 16-bit channels: 0xAB becomes 0xABAB.
        const uint16_t wide[4] = {uint16_t(blue * 257u), uint16_t(green * 257u),
                                  uint16_t(red * 257u), 65535};
        writeSpanBGRA16(pattern.bytes, bitmap->BitsPerPixel, bitmap->Order, 0, 1, wide);
    } else {
        // A filled pixel is opaque.
        const uint8_t bgra[4] = {blue, green, red, 255};
        writeSpanBGRA(pattern.bytes, bitmap->BitsPerPixel, bitmap->Order, 0, 1, bgra);
    }
    return pattern;
}

void fillSpan(uint8_t *row, const FillPattern &pattern, int32_t x0, int32_t x1) {
    const int32_t bpp = pattern.bitsPerPixel;
    if (bpp == 8) {
        // x1 must not be below x0 here: a negative difference would turn into a huge size. The
        // other two branches simply write nothing.
        std::memset(row + x0, int(pattern.index), size_t(x1 - x0));
    } else if (bpp < 8) {
        for (int32_t x = x0; x < x1; ++x) putIndex(row, x, bpp, pattern.index);
    } else {
        const size_t pixelBytes = size_t(bpp) / 8;
        // At 24 bits, the span [3, 5) starts at byte 9 and writes 6 bytes.
        uint8_t *p = row + size_t(x0) * pixelBytes;
        for (int32_t x = x0; x < x1; ++x, p += pixelBytes)
            std::memcpy(p, pattern.bytes, pixelBytes);
    }
}

}  // namespace tk
