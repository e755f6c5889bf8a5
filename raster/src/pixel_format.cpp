// Pixel formats, the general conversion path and the colour-table search.
#include "raster/pixel_format.h"

#include <cstring>

#include "raster/nearest_color.h"
#include "row_paths.h"

namespace raster {
namespace {

// Widening a channel of fewer than 8 bits repeats its bit pattern, so that
// the largest value becomes 255 and 0 stays 0.
struct ExpansionTables {
    // Indexed by channel width, then by value. Width 7 needs the full 128 columns, and narrower
    // widths fill only the first part of their row.
    uint8_t values[8][128];
};

constexpr ExpansionTables makeExpansionTables() {
    ExpansionTables tables{};
    for (int width = 1; width < 8; ++width) {
        for (int value = 0; value < (1 << width); ++value) {
            int result = 0;
            int filled = 0;
            // Copies of the value are laid side by side from the top bit down, and the last one is
            // cut off by a right shift. For width 3 and value 5 (101) the copies add 160, 20 and
            // 2, giving 182 (10110110).
            while (filled < 8) {
                int shift = 8 - filled - width;
                result |= shift >= 0 ? value << shift : value >> -shift;
                filled += width;
            }
            tables.values[width][value] = uint8_t(result);
        }
    }
    return tables;
}

constexpr ExpansionTables kExpansion = makeExpansionTables();

// Brings one masked field of a pixel to 0 .. 255. An absent channel reads as 0, a field of 8 bits
// or more keeps its top 8, and a narrower one goes through the table, where the final mask keeps
// the index inside its row.
inline unsigned expandChannel(const ChannelMask &channel, uint32_t pixel) {
    if (channel.width == 0) return 0;
    uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.width >= 8) return (value >> (channel.width - 8)) & 0xFF;
    return kExpansion.values[channel.width][value & ((1u << channel.width) - 1)];
}

// Narrowing keeps the top bits; widening beyond 8 bits repeats the pattern.
inline uint32_t narrowChannel(const ChannelMask &channel, unsigned value) {
    // A channel without a mask adds no bits to the pixel.
    if (channel.width == 0) return 0;
    uint32_t bits;
    if (channel.width <= 8) {
        bits = value >> (8 - channel.width);
    } else {
        // The mirror of the table's pattern for wide fields. At width 10 the value 128 gives 128
        // << 2 = 512 plus 128 >> 6 = 2, so 514, and 255 gives the full 1023.
        uint64_t wide = 0;
        int filled = 0;
        while (filled < channel.width) {
            int shift = channel.width - filled - 8;
            wide |= shift >= 0 ? uint64_t(value) << shift : uint64_t(value) >> -shift;
            filled += 8;
        }
        bits = uint32_t(wide);
    }
    // The mask is applied last so that a mask with gaps never lets bits spill into a neighbouring
    // channel.
    return (bits << channel.shift) & channel.mask;
}

// Copied bytewise because a pixel's address need not be aligned for its type. The value comes out
// in the machine's own byte order, as with the other load and store helpers.
inline uint16_t load16(const uint8_t *p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void store16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void putBgra(uint8_t *out, unsigned b, unsigned g, unsigned r, unsigned a) {
    out[0] = uint8_t(b);
    out[1] = uint8_t(g);
    out[2] = uint8_t(r);
    out[3] = uint8_t(a);
}

// Depends on the order of the Layout enumerators: those from Bgr48 on have 16-bit channels, while
// Gray16 stands before them and is named separately. A new layout must be placed accordingly.
bool isWide(Layout layout) { return layout == Layout::Gray16 || layout >= Layout::Bgr48; }
bool isRgbOrder(Layout layout) {
    return layout == Layout::Rgb24 || layout == Layout::Rgba32 || layout == Layout::Rgb48 ||
           layout == Layout::Rgba64;
}

}  // namespace

// ---- the working form, 8-bit channels ----------------------------------------

void readBgra(const PixelFormat &format, const uint8_t *row, int x, int count, uint8_t *out) {
    // Each pixel becomes four bytes in the order blue, green, red, alpha, and layouts without
    // alpha give 255. Positions and counts are in pixels and are not clipped here, so the caller
    // keeps them within the row.
    const Layout layout = format.layout;
    const bool rgb = isRgbOrder(layout);
    switch (layout) {
        case Layout::Index1:
        case Layout::Index4:
        case Layout::Index8: {
            const int bits = bitsPerPixel(layout);
            for (int i = 0; i < count; ++i, out += 4) {
                const uint32_t index = indexAt(row, x + i, bits);
                // An index past the end of the colour table reads as opaque black instead of
                // reading beyond the table.
                if (index < uint32_t(format.colorCount)) {
                    const uint8_t *c = format.colors + size_t(index) * 4;
                    putBgra(out, c[0], c[1], c[2], 255);
                } else {
                    putBgra(out, 0, 0, 0, 255);
                }
            }
            return;
        }
        case Layout::Masked16:
        case Layout::Masked32: {
            const int bytes = layout == Layout::Masked16 ? 2 : 4;
            const uint8_t *p = row + size_t(x) * size_t(bytes);
            for (int i = 0; i < count; ++i, p += bytes, out += 4) {
                // A 16-bit pixel is zero-extended, so the same masks and shifts serve both sizes.
                const uint32_t v = bytes == 2 ? load16(p) : load32(p);
                putBgra(out, expandChannel(format.blue, v), expandChannel(format.green, v),
                        expandChannel(format.red, v), 255);
            }
            return;
        }
        case Layout::Gray16:
            for (int i = 0; i < count; ++i, out += 4) {
                // Only the high byte is kept. Since widening multiplies by 257, an 8-bit level
                // survives the round trip: 0x12 is written as 0x1212 and read back as 0x12.
                const unsigned level = load16(row + size_t(x + i) * 2) >> 8;
                putBgra(out, level, level, level, 255);
            }
            return;
        case Layout::Gray8:
            for (int i = 0; i < count; ++i, out += 4)
                putBgra(out, row[x + i], row[x + i], row[x + i], 255);
            return;
        case Layout::Bgr24:
        case Layout::Rgb24: {
            const uint8_t *p = row + size_t(x) * 3;
            for (int i = 0; i < count; ++i, p += 3, out += 4)
                putBgra(out, rgb ? p[2] : p[0], p[1], rgb ? p[0] : p[2], 255);
            return;
        }
        case Layout::Bgrx32:
        case Layout::Bgra32:
        case Layout::Rgba32: {
            const uint8_t *p = row + size_t(x) * 4;
            if (layout == Layout::Bgra32) {  // the working form itself
                std::memcpy(out, p, size_t(count) * 4);
                return;
            }
            // The fourth byte of Bgrx32 is ignored and read as opaque, while Rgba32 passes its
            // alpha on.
            for (int i = 0; i < count; ++i, p += 4, out += 4)
                putBgra(out, rgb ? p[2] : p[0], p[1], rgb ? p[0] : p[2],
                        layout == Layout::Bgrx32 ? 255 : p[3]);
            return;
        }
        case Layout::Bgr48:
        case Layout::Rgb48:
        case Layout::Bgra64:
        case Layout::Rgba64: {
            // Three channels for the 48-bit layouts and four for the 64-bit ones; only the latter
            // have alpha at byte 6.
            const int channels = bitsPerPixel(layout) / 16;
            const uint8_t *p = row + size_t(x) * size_t(channels) * 2;
            for (int i = 0; i < count; ++i, p += channels * 2, out += 4) {
                const unsigned c0 = load16(p) >> 8, c1 = load16(p + 2) >> 8,
                               c2 = load16(p + 4) >> 8;
                putBgra(out, rgb ? c2 : c0, c1, rgb ? c0 : c2,
                        channels == 4 ? unsigned(load16(p + 6) >> 8) : 255u);
            }
            return;
        }
    }
}

// The reverse of readBgra, without any blending: alpha is stored where the layout has it and
// dropped elsewhere. Reading back gives the same colours only if the layout can hold them.
void writeBgra(const PixelFormat &format, uint8_t *row, int x, int count, const uint8_t *in) {
    const Layout layout = format.layout;
    const bool rgb = isRgbOrder(layout);
    switch (layout) {
        case Layout::Index1:
        case Layout::Index4:
        case Layout::Index8: {
            const int bits = bitsPerPixel(layout);
            for (int i = 0; i < count; ++i, in += 4)
                putIndex(row, x + i, bits,
                         uint32_t(nearestIndex(format, makeXrgb(in[2], in[1], in[0]))));
            return;
        }
        case Layout::Masked16:
        case Layout::Masked32: {
            const int bytes = layout == Layout::Masked16 ? 2 : 4;
            uint8_t *p = row + size_t(x) * size_t(bytes);
            for (int i = 0; i < count; ++i, p += bytes, in += 4) {
                // Each narrowed channel is already confined to its own mask, so the three can
                // simply be combined. Bits outside the masks are written as 0.
                const uint32_t v = narrowChannel(format.red, in[2]) |
                                   narrowChannel(format.green, in[1]) |
                                   narrowChannel(format.blue, in[0]);
                if (bytes == 2)
                    store16(p, uint16_t(v));
                else
                    std::memcpy(p, &v, 4);
            }
            return;
        }
        case Layout::Gray16:
            // Multiplying by 257 puts the byte into both halves of the 16-bit level, so 255
            // becomes 65535 and not 65280.
            for (int i = 0; i < count; ++i, in += 4)
                store16(row + size_t(x + i) * 2, uint16_t(luma(in[2], in[1], in[0]) * 257u));
            return;
        case Layout::Gray8:
            for (int i = 0; i < count; ++i, in += 4) row[x + i] = luma(in[2], in[1], in[0]);
            return;
        case Layout::Bgr24:
        case Layout::Rgb24: {
            uint8_t *p = row + size_t(x) * 3;
            for (int i = 0; i < count; ++i, p += 3, in += 4) {
                p[0] = rgb ? in[2] : in[0];
                p[1] = in[1];
                p[2] = rgb ? in[0] : in[2];
            }
            return;
        }
        case Layout::Bgrx32:
        case Layout::Bgra32:
        case Layout::Rgba32: {
            uint8_t *p = row + size_t(x) * 4;
            if (layout == Layout::Bgra32) {
                std::memcpy(p, in, size_t(count) * 4);
                return;
            }
            // The spare byte of Bgrx32 is written as 0, and the fast paths into that layout must
            // do the same to give equal bytes.
            for (int i = 0; i < count; ++i, p += 4, in += 4)
                putBgra(p, rgb ? in[2] : in[0], in[1], rgb ? in[0] : in[2],
                        layout == Layout::Bgrx32 ? 0 : in[3]);
            return;
        }
        case Layout::Bgr48:
        case Layout::Rgb48:
        case Layout::Bgra64:
        case Layout::Rgba64: {
            // Widened in chunks and passed to writeBgra16, which stores these layouts itself. The
            // two functions call each other, but each only for layouts the other handles directly,
            // so the calls end after one step.
            uint16_t wide[4 * kChunk];
            while (count > 0) {
                const int n = count < kChunk ? count : kChunk;
                for (int i = 0; i < n * 4; ++i) wide[i] = uint16_t(in[i] * 257u);
                writeBgra16(format, row, x, n, wide);
                in += n * 4;
                x += n;
                count -= n;
            }
            return;
        }
    }
}

// ---- the working form, 16-bit channels ---------------------------------------

void readBgra16(const PixelFormat &format, const uint8_t *row, int x, int count, uint16_t *out) {
    const Layout layout = format.layout;
    // These layouts are copied channel by channel at full precision, with only the red and blue
    // order adjusted and a missing alpha set to 65535.
    if (layout >= Layout::Bgr48) {
        const bool rgb = isRgbOrder(layout);
        const int channels = bitsPerPixel(layout) / 16;
        const uint8_t *p = row + size_t(x) * size_t(channels) * 2;
        for (int i = 0; i < count; ++i, p += channels * 2, out += 4) {
            const uint16_t c0 = load16(p), c1 = load16(p + 2), c2 = load16(p + 4);
            out[0] = rgb ? c2 : c0;
            out[1] = c1;
            out[2] = rgb ? c0 : c2;
            out[3] = channels == 4 ? load16(p + 6) : 65535;
        }
        return;
    }
    // Gray16 needs its own test because the comparison with Bgr48 doesn't cover it. Without it the
    // level would go through readBgra and lose its low byte.
    if (layout == Layout::Gray16) {
        const uint8_t *p = row + size_t(x) * 2;
        for (int i = 0; i < count; ++i, p += 2, out += 4) {
            out[0] = out[1] = out[2] = load16(p);
            out[3] = 65535;
        }
        return;
    }
    // Layouts of 8-bit channels are read as such and widened exactly.
    uint8_t chunk[4 * kChunk];
    // Only the pixel position moves between chunks, not the row pointer, because Index1 and Index4
    // pixels can begin inside a byte.
    while (count > 0) {
        const int n = count < kChunk ? count : kChunk;
        readBgra(format, row, x, n, chunk);
        for (int i = 0; i < n * 4; ++i) out[i] = uint16_t(chunk[i] * 257u);
        out += n * 4;
        x += n;
        count -= n;
    }
}

void writeBgra16(const PixelFormat &format, uint8_t *row, int x, int count, const uint16_t *in) {
    const Layout layout = format.layout;
    if (layout >= Layout::Bgr48) {
        const bool rgb = isRgbOrder(layout);
        const int channels = bitsPerPixel(layout) / 16;
        uint8_t *p = row + size_t(x) * size_t(channels) * 2;
        for (int i = 0; i < count; ++i, p += channels * 2, in += 4) {
            store16(p, rgb ? in[2] : in[0]);
            store16(p + 2, in[1]);
            store16(p + 4, rgb ? in[0] : in[2]);
            if (channels == 4) store16(p + 6, in[3]);
        }
        return;
    }
    if (layout == Layout::Gray16) {
        uint8_t *p = row + size_t(x) * 2;
        // The weights add up to 256, so a gray pixel keeps its level exactly: 65535 * 256 + 128,
        // shifted right by 8, is 65535 again. The sum fits in 32 bits.
        for (int i = 0; i < count; ++i, p += 2, in += 4)
            store16(p, uint16_t((in[2] * 77u + in[1] * 150u + in[0] * 29u + 128u) >> 8));
        return;
    }
    // Layouts of 8-bit channels keep the high byte, rounded.
    uint8_t narrow[4 * kChunk];
    while (count > 0) {
        const int n = count < kChunk ? count : kChunk;
        // Rounds to the nearest byte, where readBgra cuts off: 0x12FF becomes 19 here but 18
        // there. A widened byte v * 257 returns as exactly v, because 65535 is 257 * 255.
        for (int i = 0; i < n * 4; ++i) narrow[i] = uint8_t((in[i] * 255u + 32767u) / 65535u);
        writeBgra(format, row, x, n, narrow);
        in += n * 4;
        x += n;
        count -= n;
    }
}

void convertGeneral(const PixelFormat &from, const uint8_t *in, int fromX, const PixelFormat &to,
                    uint8_t *out, int toX, int count) {
    // One wide side is enough to choose 16-bit channels. Between two wide formats this keeps the
    // low bytes, and from a wide to a narrow one it gives the rounding of writeBgra16.
    if (isWide(from.layout) || isWide(to.layout)) {
        uint16_t chunk[4 * kChunk];
        while (count > 0) {
            const int n = count < kChunk ? count : kChunk;
            readBgra16(from, in, fromX, n, chunk);
            writeBgra16(to, out, toX, n, chunk);
            fromX += n, toX += n, count -= n;
        }
        return;
    }
    uint8_t chunk[4 * kChunk];
    // The buffer has a fixed size, so a row of 600 pixels goes through as 256, 256 and 88. A count
    // of zero or less converts nothing.
    while (count > 0) {
        const int n = count < kChunk ? count : kChunk;
        readBgra(from, in, fromX, n, chunk);
        writeBgra(to, out, toX, n, chunk);
        fromX += n, toX += n, count -= n;
    }
}

// ---- formats ---------------------------------------------------------------------

int bitsPerPixel(Layout layout) {
    switch (layout) {
        case Layout::Index1:
            return 1;
        case Layout::Index4:
            return 4;
        case Layout::Index8:
        case Layout::Gray8:
            return 8;
        case Layout::Masked16:
        case Layout::Gray16:
            return 16;
        case Layout::Bgr24:
        case Layout::Rgb24:
            return 24;
        case Layout::Bgr48:
        case Layout::Rgb48:
            return 48;
        case Layout::Bgra64:
        case Layout::Rgba64:
            return 64;
        // Covers Masked32, Bgrx32, Bgra32 and Rgba32. A new layout of another size needs its own
        // case, or it will silently be taken as 32 bits.
        default:
            return 32;
    }
}

// Derives the position and span of a channel from its mask: 0xF800 gives shift 11 and width 5. The
// width runs from the lowest to the highest set bit, so gaps in the mask are counted too.
ChannelMask channelMask(uint32_t mask) {
    ChannelMask channel;
    channel.mask = mask;
    // Must return before the searches below, which stop only at a set bit.
    if (mask == 0) return channel;
    int low = 0;
    while (!(mask & (1u << low))) ++low;
    int high = 31;
    while (!(mask & (1u << high))) --high;
    channel.shift = low;
    channel.width = high - low + 1;
    return channel;
}

PixelFormat maskedFormat(int bits, uint32_t red, uint32_t green, uint32_t blue) {
    PixelFormat format;
    // These masks describe plain Bgrx32, so the format is given that layout, which needs no masks
    // and has entries in the table of fast paths.
    if (bits == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF) {
        format.layout = Layout::Bgrx32;
        return format;
    }
    format.layout = bits == 16 ? Layout::Masked16 : Layout::Masked32;
    format.red = channelMask(red);
    format.green = channelMask(green);
    format.blue = channelMask(blue);
    return format;
}

// Only the pointer to the colours is kept, so the table must outlive the format. The kind must
// match the table's contents, because nearestIndex relies on it without checking the entries. A
// bit count other than 1 or 4 gives Index8.
PixelFormat indexedFormat(int bits, const uint8_t *colors, int colorCount, ColorTableKind kind) {
    PixelFormat format;
    format.layout = bits == 1 ? Layout::Index1 : bits == 4 ? Layout::Index4 : Layout::Index8;
    format.colors = colors;
    format.colorCount = colorCount;
    format.tableKind = kind;
    return format;
}

ColorTableKind colorTableKind(const uint8_t *colors, int count) {
    auto entry = [colors](int i) {
        const uint8_t *c = colors + size_t(i) * 4;
        return makeXrgb(c[2], c[1], c[0]);
    };
    // This table would also pass the ramp test below, so it is tested first. The fourth byte of an
    // entry plays no part in these comparisons.
    if (count == 2 && entry(0) == 0 && entry(1) == 0xFFFFFF) return ColorTableKind::BlackWhite;
    // Only powers of two can be a ramp, and at least two entries keep the divisor above zero. The
    // levels are rounded down: eight entries must hold 0, 36, 72, 109 and so on.
    if (count >= 2 && (count & (count - 1)) == 0) {
        bool ramp = true;
        for (int i = 0; i < count && ramp; ++i) {
            const unsigned level = unsigned(i * 255 / (count - 1));
            ramp = entry(i) == makeXrgb(level, level, level);
        }
        if (ramp) return ColorTableKind::GrayRamp;
    }
    if (count == 256) {
        bool cube = true;
        // Six levels per channel in steps of 51, red changing slowest, then black from entry 216
        // on. Entry 47 must be red 51, green 51, blue 255.
        for (int i = 0; i < 256 && cube; ++i)
            cube = entry(i) == (i < 216 ? makeXrgb(unsigned(i / 36 * 51), unsigned(i / 6 % 6 * 51),
                                                   unsigned(i % 6 * 51))
                                        : 0u);
        if (cube) return ColorTableKind::ColorCube;
    }
    return ColorTableKind::Arbitrary;
}

// For the three known kinds the index is computed from the colour alone; only an arbitrary table
// is searched.
int nearestIndex(const PixelFormat &format, Xrgb color) {
    const unsigned r = redOf(color), g = greenOf(color), b = blueOf(color);
    switch (format.tableKind) {
        case ColorTableKind::BlackWhite:
            // White is nearer than black once the channel sum passes half of 3 x 255.
            return r + g + b > 382 ? 1 : 0;
        case ColorTableKind::GrayRamp: {
            const unsigned levels = unsigned(format.colorCount - 1);
            // Rounds the channel average to the nearest ramp step. With 16 entries, gray 100 gives
            // (300 * 15 + 382) / 765 = 6, whose level is 102.
            return int(((r + g + b) * levels + 382) / 765);
        }
        case ColorTableKind::ColorCube:
            // Adding 25 rounds each channel to the nearest multiple of 51: 76 goes to level 1 and
            // 77 to level 2. The largest result is 215, so the black tail is not chosen.
            return int(36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51);
        case ColorTableKind::Arbitrary:
            break;
    }
    const RgbColor wanted{uint8_t(r), uint8_t(g), uint8_t(b)};
    // The search reads entries through this callback, which turns the stored blue, green, red
    // order into an RgbColor.
    return int(NearestColorIndex(uint32_t(format.colorCount), wanted, [&format](uint32_t i) {
        const uint8_t *c = format.colors + size_t(i) * 4;
        return RgbColor{c[2], c[1], c[0]};
    }));
}

// Goes straight to the general path without looking for a fast one; RowConverter makes that choice
// once for many rows.
void convertPixels(const PixelFormat &from, const uint8_t *in, int fromX, const PixelFormat &to,
                   uint8_t *out, int toX, int count) {
    convertGeneral(from, in, fromX, to, out, toX, count);
}

}  // namespace raster
