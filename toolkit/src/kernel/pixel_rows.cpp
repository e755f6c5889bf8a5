/*
 * Translates spans of pixels between a row's stored format and plain B, G, R, A channels of 8 or
 * 16 bits. Each reader and writer handles the depths that suit its channel width and passes the
 * others to its counterpart in chunks. The 16-bit functions deal with 48 and 64 bits and 16-bit
 * gray themselves, so the hand-over cannot go round in circles. Callers supply a valid row, a
 * range inside it and four channels per pixel.
 */
#include "kernel/pixel_rows.h"

#include <cstring>

#include "picture_depths.h"

namespace tk {

namespace {

// Copied bytewise because a row pointer need not be aligned for uint16_t; the value is in the
// machine's own byte order.
inline uint16_t load16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void store16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }

// Repeats the top bits at the bottom so that the full range is reached: 31 becomes 248 | 7 = 255,
// and 16 becomes 128 | 4 = 132. A shift alone would stop at 248.
inline uint8_t expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }

const RGBQUAD kBlack = {0, 0, 0, 0};

// A pixel may hold an index beyond the palette's end; it reads as black instead of reaching past
// the vector.
inline const RGBQUAD &paletteEntry(const BitmapMemory *memory, uint32_t index) {
    return index < memory->palette.size() ? memory->palette[index] : kBlack;
}

}  // namespace

// Colour orders are accepted at every picture depth, palette depths included. Gray stops at 16
// bits, so 24-bit gray is refused.
bool isValidFormat(int32_t bitsPerPixel, int32_t order) {
    if (!PictureDepths::isPicture(bitsPerPixel)) return false;
    if (order == TK_ORDER_RGB || order == TK_ORDER_BGR) return true;
    return order == TK_ORDER_GRAY && bitsPerPixel <= 16;
}

void readSpanBGRA(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                  int32_t x, int32_t count, uint8_t *out) {
    const int32_t bpp = bitmap->BitsPerPixel;
    const bool rgb = bitmap->Order == TK_ORDER_RGB;
    switch (bpp) {
        case 1:
        case 4:
        case 8:
            for (int32_t i = 0; i < count; ++i, out += 4) {
                const RGBQUAD &c = paletteEntry(memory, indexAt(row, x + i, bpp));
                out[0] = c.rgbBlue;
                out[1] = c.rgbGreen;
                out[2] = c.rgbRed;
                out[3] = 255;
            }
            break;
        case 16:
            for (int32_t i = 0; i < count; ++i, out += 4) {
                const uint16_t v = load16(row + size_t(x + i) * 2);
                if (bitmap->Order == TK_ORDER_GRAY) {
                    // Keeps the high byte, so gray 0x12FF reads as 0x12.
                    out[0] = out[1] = out[2] = uint8_t(v >> 8);
                } else {
                    // Three 5-bit fields, with the top bit ignored. In BGR order red is the high
                    // field: 0x7C00 reads as blue 0, green 0, red 255. In RGB order the same value
                    // is pure blue.
                    const uint8_t low = expand5(v & 0x1F), mid = expand5((v >> 5) & 0x1F),
                                  high = expand5((v >> 10) & 0x1F);
                    out[0] = rgb ? high : low;
                    out[1] = mid;
                    out[2] = rgb ? low : high;
                }
                out[3] = 255;
            }
            break;
        case 24: {
            const uint8_t *p = row + size_t(x) * 3;
            for (int32_t i = 0; i < count; ++i, p += 3, out += 4) {
                out[0] = rgb ? p[2] : p[0];
                out[1] = p[1];
                out[2] = rgb ? p[0] : p[2];
                out[3] = 255;
            }
            break;
        }
        case 32: {
            const uint8_t *p = row + size_t(x) * 4;
            if (!rgb) {
                // 32-bit BGR is already laid out like the output, so the bytes are copied, alpha
                // included.
                std::memcpy(out, p, size_t(count) * 4);
                break;
            }
            for (int32_t i = 0; i < count; ++i, p += 4, out += 4) {
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
                out[3] = p[3];
            }
            break;
        }
        case 48:
        case 64: {
            const int channels = bpp / 16;
            const uint8_t *p = row + size_t(x) * size_t(channels) * 2;
            for (int32_t i = 0; i < count; ++i, p += channels * 2, out += 4) {
                // Channels are cut to their high byte, not rounded. An 8-bit value widened by 257
                // comes back unchanged: 0xAB becomes 0xABAB and then 0xAB again.
                const uint8_t c0 = uint8_t(load16(p) >> 8), c1 = uint8_t(load16(p + 2) >> 8),
                              c2 = uint8_t(load16(p + 4) >> 8);
                out[0] = rgb ? c2 : c0;
                out[1] = c1;
                out[2] = rgb ? c0 : c2;
                // Only 64-bit pixels have a fourth channel; 48-bit ones read as opaque.
                out[3] = channels == 4 ? uint8_t(load16(p + 6) >> 8) : 255;
            }
            break;
        }
        default:
            // An unknown depth gives zeros, alpha included, so out never holds leftover data.
            std::memset(out, 0, size_t(count) * 4);
    }
}

void readSpanBGRA16(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory, const uint8_t *row,
                    int32_t x, int32_t count, uint16_t *out) {
    const int32_t bpp = bitmap->BitsPerPixel;
    if (bpp == 48 || bpp == 64) {
        const bool rgb = bitmap->Order == TK_ORDER_RGB;
        const int channels = bpp / 16;
        const uint8_t *p = row + size_t(x) * size_t(channels) * 2;
        for (int32_t i = 0; i < count; ++i, p += channels * 2, out += 4) {
            const uint16_t c0 = load16(p), c1 = load16(p + 2), c2 = load16(p + 4);
            out[0] = rgb ? c2 : c0;
            out[1] = c1;
            out[2] = rgb ? c0 : c2;
            // 65535 is full opacity at this width, as 255 is in the 8-bit reader.
            out[3] = channels == 4 ? load16(p + 6) : 65535;
        }
        return;
    }
    if (bpp == 16 && bitmap->Order == TK_ORDER_GRAY) {
        const uint8_t *p = row + size_t(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2, out += 4) {
            out[0] = out[1] = out[2] = load16(p);
            out[3] = 65535;
        }
        return;
    }
    // Depths of 8-bit channels are read as such and widened exactly.
    uint8_t chunk[4 * 256];
    // The stack buffer holds 256 pixels, so 600 pixels are read as 256, 256 and 88. Multiplying by
    // 257 maps 0 to 0 and 255 to 65535 exactly.
    while (count > 0) {
        const int32_t n = count < 256 ? count : 256;
        readSpanBGRA(bitmap, memory, row, x, n, chunk);
        for (int32_t i = 0; i < n * 4; ++i) out[i] = uint16_t(chunk[i] * 257u);
        out += n * 4;
        x += n;
        count -= n;
    }
}

void writeSpanBGRA(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                   const uint8_t *bgra) {
    const bool rgb = order == TK_ORDER_RGB;
    switch (bitsPerPixel) {
        case 16:
            for (int32_t i = 0; i < count; ++i, bgra += 4) {
                uint16_t v;
                if (order == TK_ORDER_GRAY) {
                    // Both bytes of the gray value become the luma, so white is stored as 65535
                    // and not 65280.
                    v = uint16_t(luma(bgra[2], bgra[1], bgra[0]) * 257u);
                } else {
                    // The low three bits of each channel are dropped and alpha is not stored. Pure
                    // red in BGR order gives 31 << 10 = 0x7C00, which the reader expands to 255
                    // again.
                    const uint32_t b = bgra[0] >> 3, g = bgra[1] >> 3, r = bgra[2] >> 3;
                    v = uint16_t(rgb ? (b << 10) | (g << 5) | r : (r << 10) | (g << 5) | b);
                }
                store16(row + size_t(x + i) * 2, v);
            }
            break;
        case 24: {
            uint8_t *p = row + size_t(x) * 3;
            for (int32_t i = 0; i < count; ++i, p += 3, bgra += 4) {
                p[0] = rgb ? bgra[2] : bgra[0];
                p[1] = bgra[1];
                p[2] = rgb ? bgra[0] : bgra[2];
            }
            break;
        }
        case 32: {
            uint8_t *p = row + size_t(x) * 4;
            if (!rgb) {
                std::memcpy(p, bgra, size_t(count) * 4);
                break;
            }
            for (int32_t i = 0; i < count; ++i, p += 4, bgra += 4) {
                p[0] = bgra[2];
                p[1] = bgra[1];
                p[2] = bgra[0];
                p[3] = bgra[3];
            }
            break;
        }
        case 48:
        case 64: {
            // Widened in pieces of up to 256 pixels. For these two depths writeSpanBGRA16 stores
            // the channels directly and does not call back here.
            uint16_t wide[4 * 256];
            while (count > 0) {
                const int32_t n = count < 256 ? count : 256;
                for (int32_t i = 0; i < n * 4; ++i) wide[i] = uint16_t(bgra[i] * 257u);
                writeSpanBGRA16(row, bitsPerPixel, order, x, n, wide);
                bgra += n * 4;
                x += n;
                count -= n;
            }
            break;
        }
        // Palette depths are not written here and the row is left untouched; their pixels are
        // indices, stored with putIndex().
        default:
            break;
    }
}

void writeSpanBGRA16(uint8_t *row, int32_t bitsPerPixel, int32_t order, int32_t x, int32_t count,
                     const uint16_t *bgra) {
    const bool rgb = order == TK_ORDER_RGB;
    if (bitsPerPixel == 48 || bitsPerPixel == 64) {
        const int channels = bitsPerPixel / 16;
        uint8_t *p = row + size_t(x) * size_t(channels) * 2;
        for (int32_t i = 0; i < count; ++i, p += channels * 2, bgra += 4) {
            store16(p, rgb ? bgra[2] : bgra[0]);
            store16(p + 2, bgra[1]);
            store16(p + 4, rgb ? bgra[0] : bgra[2]);
            // For 48 bits the alpha is dropped: two more bytes would run into the next pixel.
            if (channels == 4) store16(p + 6, bgra[3]);
        }
        return;
    }
    if (bitsPerPixel == 16 && order == TK_ORDER_GRAY) {
        uint8_t *p = row + size_t(x) * 2;
        // The weights 77, 150 and 29 add up to 256, so the shift by 8 brings the sum back to 16
        // bits and white stays 65535. Adding 128 rounds to the nearest value.
        for (int32_t i = 0; i < count; ++i, p += 2, bgra += 4)
            store16(p, uint16_t((bgra[2] * 77u + bgra[1] * 150u + bgra[0] * 29u + 128u) >> 8));
        return;
    }
    // Depths of 8-bit channels keep the high byte, rounded.
    uint8_t narrow[4 * 256];
    while (count > 0) {
        const int32_t n = count < 256 ? count : 256;
        // Scales 0..65535 to 0..255 with rounding: 386 gives (98430 + 32767) / 65535 = 2, where
        // its high byte alone would be 1. The largest product still fits in 32 bits.
        for (int32_t i = 0; i < n * 4; ++i) narrow[i] = uint8_t((bgra[i] * 255u + 32767u) / 65535u);
        writeSpanBGRA(row, bitsPerPixel, order, x, n, narrow);
        bgra += n * 4;
        x += n;
        count -= n;
    }
}

}  // namespace tk
