// Reading and writing the pixels of one stored row, for every depth and
// colour order a toolkit bitmap can have, through the raster library's one
// row converter. These are the building blocks of conversion, of filling and
// of the inspection helpers.
//
// Layouts: 1/4/8 bits are palette indices, most significant bits first.
// 16 bits are x1r5g5b5 words (blue in the low bits for BGR order, red for RGB
// order) or 16-bit gray for the gray order. 24/32 bits hold the channels in
// the named order, 32 with alpha in the fourth byte. 48/64 bits are the same
// with 16-bit native-endian channels.
#pragma once

#include <cstdint>

#include "kernel/bitmap_store.h"
#include "raster/pixel_format.h"

namespace tk {

// True when the depth holds palette indices.
inline bool isPaletteDepth(int32_t bitsPerPixel) { return bitsPerPixel <= 8; }
// Palette entries in use: the handle's count, which a caller may have
// overwritten, never more than the table holds.
inline uint32_t usedColours(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory) {
    const size_t held = memory->palette.size();
    return bitmap->ColorsUsed < held ? bitmap->ColorsUsed : uint32_t(held);
}
// True when the depth carries an alpha channel.
inline bool hasAlphaChannel(int32_t bitsPerPixel) {
    return bitsPerPixel == 32 || bitsPerPixel == 64;
}
// True when depth and order go together.
bool isValidFormat(int32_t bitsPerPixel, int32_t order);

using raster::indexAt;
using raster::luma;
using raster::putIndex;

// The layout of rows of this depth and order as the raster library's row
// converter reads them; palette depths borrow the palette of `memory`
// (none: an empty table).
raster::PixelFormat pictureFormat(int32_t bitsPerPixel, int32_t order, const BitmapMemory *memory);

// `count` pixels of a stored row, from pixel x on, as 8-bit B, G, R, A
// (alpha 255 where the depth has none).
void readSpanBGRA(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                  int32_t x, int32_t count, uint8_t *out);
// The same with 16-bit channels (8-bit values are widened by 257).
void readSpanBGRA16(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                    int32_t x, int32_t count, uint16_t *out);

// Writes `count` B, G, R, A pixels into a row of a depth above 8 bits, from
// pixel x on; rows of palette depths are left as they are.
void writeSpanBGRA(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                   const uint8_t *bgra);
void writeSpanBGRA16(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                     const uint16_t *bgra);

}  // namespace tk
