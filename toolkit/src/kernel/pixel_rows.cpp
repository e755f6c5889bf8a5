/*
 * Translates a picture's depth and colour order into a raster library pixel format, then hands
 * spans of one row to that library for reading or writing. No state is kept between calls: each
 * span function asks pictureFormat for a fresh format. Reads lend it the picture's palette, writes
 * have none to lend and so turn palette depths away first.
 */
#include "kernel/pixel_rows.h"

#include "picture_depths.h"

namespace tk {

using raster::Layout;

// Gray is held to 16 bits: gray at 8 passes the last test, gray at 32 fails it, and so does an
// order that is none of the three.
bool isValidFormat(int32_t bitsPerPixel, int32_t order) {
    if (!PictureDepths::isPicture(bitsPerPixel)) return false;
    if (order == TK_ORDER_RGB || order == TK_ORDER_BGR) return true;
    return order == TK_ORDER_GRAY && bitsPerPixel <= 16;
}

raster::PixelFormat pictureFormat(int32_t bitsPerPixel, int32_t order, const BitmapMemory *memory) {
    const bool rgb = order == TK_ORDER_RGB;
    switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            if (!memory) return raster::indexedFormat(bitsPerPixel, nullptr, 0, {});
            // The format points into the palette's own storage, so it must not be used after that
            // vector is resized or freed.
            return raster::indexedFormat(
                bitsPerPixel, reinterpret_cast<const uint8_t *>(memory->palette.data()),
                int(memory->palette.size()), raster::ColorTableKind::Arbitrary);
        case 16:
            // x1r5g5b5 words: blue in the low bits for BGR order, red for RGB.
            if (order == TK_ORDER_GRAY) return raster::plainFormat(Layout::Gray16);
            // Masks go in as red, green, blue. The word 0x7C00 is therefore pure blue here and
            // pure red in BGR order, while green keeps the middle bits in both.
            return rgb ? raster::maskedFormat(16, 0x001F, 0x03E0, 0x7C00)
                       : raster::maskedFormat(16, 0x7C00, 0x03E0, 0x001F);
        case 24:
            return raster::plainFormat(rgb ? Layout::Rgb24 : Layout::Bgr24);
        case 32:
            return raster::plainFormat(rgb ? Layout::Rgba32 : Layout::Bgra32);
        case 48:
            return raster::plainFormat(rgb ? Layout::Rgb48 : Layout::Bgr48);
        default:
            // Every depth not listed ends here, not just 64, so callers need a depth that
            // isValidFormat accepts.
            return raster::plainFormat(rgb ? Layout::Rgba64 : Layout::Bgra64);
    }
}

void readSpanBGRA(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                  int32_t x, int32_t count, uint8_t *out) {
    raster::readBgra(pictureFormat(bitmap->BitsPerPixel, bitmap->Order, memory), row, x, count,
                     out);
}

void readSpanBGRA16(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                    int32_t x, int32_t count, uint16_t *out) {
    raster::readBgra16(pictureFormat(bitmap->BitsPerPixel, bitmap->Order, memory), row, x, count,
                       out);
}

void writeSpanBGRA(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                   const uint8_t *bgra) {
    // The format below is built without a palette, so there would be no entries to match the
    // colours against.
    if (isPaletteDepth(bitsPerPixel)) return;
    raster::writeBgra(pictureFormat(bitsPerPixel, order, nullptr), row, x, count, bgra);
}

void writeSpanBGRA16(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                     const uint16_t *bgra) {
    if (isPaletteDepth(bitsPerPixel)) return;
    raster::writeBgra16(pictureFormat(bitsPerPixel, order, nullptr), row, x, count, bgra);
}

}  // namespace tk
