// Reading and writing the pixels of one stored row, for every depth and
// colour order a toolkit bitmap can have. These are the building blocks of
// the general conversion path, of filling and of the inspection helpers.
//
// Layouts: 1/4/8 bits are palette indices, most significant bits first.
// 16 bits are x1r5g5b5 words (blue in the low bits for BGR order, red for RGB
// order) or 16-bit gray for the gray order. 24/32 bits hold the channels in
// the named order, 32 with alpha in the fourth byte. 48/64 bits are the same
// with 16-bit native-endian channels.
#pragma once

#include <cstdint>

#include "kernel/bitmap_store.h"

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

// Palette index of pixel x of a 1/4/8-bit row.
inline uint32_t indexAt(const uint8_t *row, int32_t x, int32_t bitsPerPixel) {
    switch (bitsPerPixel) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4:
            return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
        default:
            return row[x];
    }
}

inline void putIndex(uint8_t *row, int32_t x, int32_t bitsPerPixel, uint32_t index) {
    switch (bitsPerPixel) {
        case 1: {
            const uint8_t bit = uint8_t(0x80u >> (x & 7));
            row[x >> 3] = (index & 1u) ? row[x >> 3] | bit : row[x >> 3] & uint8_t(~bit);
            break;
        }
        case 4:
            row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0u) | (index & 0x0Fu))
                                  : uint8_t((row[x >> 1] & 0x0Fu) | ((index & 0x0Fu) << 4));
            break;
        default:
            row[x] = uint8_t(index);
    }
}

// Gray level of a colour, weights summing to 256 so that gray stays gray.
inline uint8_t luma(uint32_t red, uint32_t green, uint32_t blue) {
    return uint8_t((red * 77 + green * 150 + blue * 29 + 128) >> 8);
}

// `count` pixels of a stored row, from pixel x on, as 8-bit B, G, R, A
// (alpha 255 where the depth has none).
void readSpanBGRA(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                  int32_t x, int32_t count, uint8_t *out);
// The same with 16-bit channels (8-bit values are widened by 257).
void readSpanBGRA16(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                    int32_t x, int32_t count, uint16_t *out);

// Writes `count` B, G, R, A pixels into a row of a depth above 8 bits, from
// pixel x on.
void writeSpanBGRA(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                   const uint8_t *bgra);
void writeSpanBGRA16(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                     const uint16_t *bgra);

}  // namespace tk
