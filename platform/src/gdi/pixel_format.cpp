/*
 * Converts rows of 1 to 32-bit pixels to and from 0x00RRGGBB values. A PixelFormat is set up
 * first, by a colour table up to 8 bits or by channel masks for 16 and 32 bits; decodeRow and
 * encodeRow then switch on its depth. Decoding looks an index up or widens the masked channels,
 * while encoding searches for the nearest index or narrows them. The single-pixel functions are
 * rows of length one. Nothing is kept between calls, and the one shared table is a compile-time
 * constant.
 */
#include "gdi/pixel_format.h"

#include <cstring>

#include "nearest_color.h"

namespace platform_internal {
namespace {

// Widening a channel of fewer than 8 bits repeats its bit pattern, so that
// the largest value becomes 255 and 0 stays 0.
struct ExpansionTables {
    // Indexed by channel width, then by value. Widths 1 to 7 are filled, and the widest of them
    // needs 128 values; channels of 8 bits or more are shifted instead.
    uint8_t values[8][128];
};

// For width 5 and value 22 the first copy lands at shift 3 and gives 176. The second has shift -2
// and adds the top bits, 22 >> 2 = 5, which makes 181.
constexpr ExpansionTables makeExpansionTables() {
    ExpansionTables tables{};
    for (int width = 1; width < 8; ++width) {
        for (int value = 0; value < (1 << width); ++value) {
            int result = 0;
            int filled = 0;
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

// Mask 0x03E0 gives shift 5 and width 5. An empty mask must return early, because the bit searches
// below would find nothing to stop at; its width of 0 marks the channel as absent.
ChannelMask makeChannel(uint32_t mask) {
    ChannelMask channel;
    channel.mask = mask;
    if (mask == 0) return channel;
    int low = 0;
    while (!(mask & (1u << low))) ++low;
    int high = 31;
    while (!(mask & (1u << high))) --high;
    channel.shift = low;
    channel.width = high - low + 1;
    return channel;
}

// An absent channel reads as 0. One wider than 8 bits keeps its top 8: a 10-bit 1023 becomes 255.
inline unsigned expandChannel(const ChannelMask &channel, uint32_t pixel) {
    if (channel.width == 0) return 0;
    uint32_t value = (pixel & channel.mask) >> channel.shift;
    if (channel.width >= 8) return (value >> (channel.width - 8)) & 0xFF;
    return kExpansion.values[channel.width][value & ((1u << channel.width) - 1)];
}

// Narrowing keeps the top bits; widening beyond 8 bits repeats the pattern.
inline uint32_t narrowChannel(const ChannelMask &channel, unsigned value) {
    if (channel.width == 0) return 0;
    uint32_t bits;
    if (channel.width <= 8) {
        bits = value >> (8 - channel.width);
    } else {
        // For width 10 and value 171 the first copy is 171 << 2 = 684, and the second adds 171 >>
        // 6 = 2, giving 686.
        uint64_t wide = 0;
        int filled = 0;
        while (filled < channel.width) {
            int shift = channel.width - filled - 8;
            wide |= shift >= 0 ? uint64_t(value) << shift : uint64_t(value) >> -shift;
            filled += 8;
        }
        bits = uint32_t(wide);
    }
    // The width spans any gaps in the mask, so the final AND keeps bits out of positions the
    // channel does not own.
    return (bits << channel.shift) & channel.mask;
}

inline uint32_t packMasked(const PixelFormat &format, Xrgb color) {
    return narrowChannel(format.red, redOf(color)) | narrowChannel(format.green, greenOf(color)) |
           narrowChannel(format.blue, blueOf(color));
}

inline Xrgb unpackMasked(const PixelFormat &format, uint32_t pixel) {
    return makeXrgb(expandChannel(format.red, pixel), expandChannel(format.green, pixel),
                    expandChannel(format.blue, pixel));
}

// The arithmetic cases never look at the colours, so tableKind must match what the table holds.
// Whoever changes entries by hand has to set Arbitrary.
int nearestIndex(const PixelFormat &format, Xrgb color) {
    const unsigned r = redOf(color), g = greenOf(color), b = blueOf(color);
    switch (format.tableKind) {
        case ColorTableKind::BlackWhite:
            // White is nearer than black once the channel sum passes half of 3 x 255.
            return r + g + b > 382 ? 1 : 0;
        case ColorTableKind::GrayRamp: {
            const unsigned levels = unsigned(format.colorCount - 1);
            // 765 is the largest channel sum and 382 rounds to the nearest level. Gray 100 in a
            // 16-entry ramp gives (300 * 15 + 382) / 765 = 6, and entry 6 holds 102.
            return int(((r + g + b) * levels + 382) / 765);
        }
        case ColorTableKind::ColorCube:
            // Cube levels lie 51 apart and adding 25 rounds to the nearest: 76 goes to level 1, 77
            // to level 2. The largest index is 180 + 30 + 5 = 215, so the filler entries behind
            // the cube are not chosen.
            return int(36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51);
        case ColorTableKind::Arbitrary:
            break;
    }
    const RgbColor wanted{uint8_t(r), uint8_t(g), uint8_t(b)};
    // The scan stops at colorCount, which keeps leftover array slots from competing with real
    // entries.
    return int(NearestColorIndex(uint32_t(format.colorCount), wanted, [&format](uint32_t i) {
        const Xrgb entry = format.colors[i];
        return RgbColor{uint8_t(redOf(entry)), uint8_t(greenOf(entry)), uint8_t(blueOf(entry))};
    }));
}

inline Xrgb tableColor(const PixelFormat &format, unsigned index) {
    // An index past the table reads as black rather than beyond it.
    return index < unsigned(format.colorCount) ? format.colors[index] : 0;
}

}  // namespace

// bitsPerPixel must be set before this call, because standard32 is worked out from it and selects
// the copying path for 32-bit rows.
void setChannelMasks(PixelFormat &format, uint32_t red, uint32_t green, uint32_t blue) {
    format.red = makeChannel(red);
    format.green = makeChannel(green);
    format.blue = makeChannel(blue);
    format.standard32 =
        format.bitsPerPixel == 32 && red == 0xFF0000 && green == 0xFF00 && blue == 0xFF;
}

void setBlackWhiteTable(PixelFormat &format) {
    format.colorCount = 2;
    format.tableKind = ColorTableKind::BlackWhite;
    format.colors[0] = 0;
    format.colors[1] = 0xFFFFFF;
}

// Needs 2 to 256 entries: the step divides by entries - 1, and the array holds 256. Four entries
// give 0, 85, 170 and 255.
void setGrayRampTable(PixelFormat &format, int entries) {
    format.colorCount = entries;
    format.tableKind = ColorTableKind::GrayRamp;
    for (int i = 0; i < entries; ++i) {
        const unsigned level = unsigned(i * 255 / (entries - 1));
        format.colors[i] = makeXrgb(level, level, level);
    }
}

void setColorCubeTable(PixelFormat &format) {
    format.colorCount = 256;
    format.tableKind = ColorTableKind::ColorCube;
    // The cube fills 216 of the 256 entries; clearing first makes the other 40 black instead of
    // leaving earlier colours there.
    format.colors.fill(0);
    // Entry 100 splits into red 2, green 4 and blue 4, which is the colour (102, 204, 204).
    for (int i = 0; i < 216; ++i) {
        format.colors[i] =
            makeXrgb(unsigned(i / 36 * 51), unsigned(i / 6 % 6 * 51), unsigned(i % 6 * 51));
    }
}

void setSixteenColorTable(PixelFormat &format) {
    // Dark colours, light gray, gray, then the bright colours.
    static constexpr Xrgb kColors[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    format.colorCount = 16;
    // These colours are not evenly spaced, so nearestIndex has to compare entries instead of
    // calculating an index.
    format.tableKind = ColorTableKind::Arbitrary;
    for (int i = 0; i < 16; ++i) format.colors[i] = kColors[i];
}

bool makeDeviceFormat(int bitsPerPixel, PixelFormat &format) {
    // Starting from a fresh format drops masks and colours of an earlier layout. On failure the
    // caller's format has already been overwritten.
    format = PixelFormat();
    format.bitsPerPixel = bitsPerPixel;
    switch (bitsPerPixel) {
        case 1:
            setBlackWhiteTable(format);
            break;
        case 4:
            setGrayRampTable(format, 16);
            break;
        case 8:
            setGrayRampTable(format, 256);
            break;
        case 16:
            setChannelMasks(format, 0x7C00, 0x03E0, 0x001F);
            break;
        // 24-bit rows are copied byte by byte without consulting these masks, and standard32 stays
        // false for them.
        case 24:
        case 32:
            setChannelMasks(format, 0xFF0000, 0xFF00, 0xFF);
            break;
        default:
            return false;
    }
    return true;
}

uint64_t rowBytes(int64_t width, int bitsPerPixel, int alignment) {
    if (width <= 0 || bitsPerPixel <= 0 || alignment <= 0) return 0;
    const uint64_t bits = uint64_t(width) * uint64_t(bitsPerPixel);
    const uint64_t alignBits = uint64_t(alignment) * 8;
    // Rounds up to whole alignment units. Five pixels of 24 bits are 120 bits; with 4-byte
    // alignment that makes four units, or 16 bytes.
    return (bits + alignBits - 1) / alignBits * uint64_t(alignment);
}

// Neither x nor count is checked against the row, so the caller must clip first. The same holds
// for encodeRow.
void decodeRow(const PixelFormat &format, const uint8_t *row, int x, int count, Xrgb *out) {
    switch (format.bitsPerPixel) {
        case 1:
            for (int i = 0; i < count; ++i) {
                const int px = x + i;
                // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
                out[i] = tableColor(format, (row[px >> 3] >> (7 - (px & 7))) & 1);
            }
            return;
        case 4:
            for (int i = 0; i < count; ++i) {
                const int px = x + i;
                const unsigned byte = row[px >> 1];
                // Even columns sit in the high half of the byte, odd ones in the low half.
                out[i] = tableColor(format, (px & 1) ? (byte & 0xF) : (byte >> 4));
            }
            return;
        case 8: {
            const uint8_t *p = row + x;
            for (int i = 0; i < count; ++i) out[i] = tableColor(format, p[i]);
            return;
        }
        case 16: {
            const uint8_t *p = row + size_t(x) * 2;
            for (int i = 0; i < count; ++i) {
                // Joining the bytes by hand reads the low byte first and works at any row address.
                out[i] = unpackMasked(format, uint32_t(p[2 * i]) | (uint32_t(p[2 * i + 1]) << 8));
            }
            return;
        }
        case 24: {
            const uint8_t *p = row + size_t(x) * 3;
            for (int i = 0; i < count; ++i, p += 3) {
                out[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            }
            return;
        }
        case 32: {
            const uint8_t *p = row + size_t(x) * 4;
            if (format.standard32) {
                for (int i = 0; i < count; ++i) {
                    uint32_t v;
                    // memcpy allows a row that is not aligned to four bytes.
                    std::memcpy(&v, p + 4 * i, 4);
                    // The fourth byte of a stored pixel may hold anything; clearing it keeps the
                    // working form at 0x00RRGGBB.
                    out[i] = v & 0xFFFFFF;
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    uint32_t v;
                    std::memcpy(&v, p + 4 * i, 4);
                    out[i] = unpackMasked(format, v);
                }
            }
            return;
        }
        default:
            // An unknown depth reads as black so that the output is always filled; encodeRow
            // leaves the row alone instead.
            for (int i = 0; i < count; ++i) out[i] = 0;
            return;
    }
}

void encodeRow(const PixelFormat &format, uint8_t *row, int x, int count, const Xrgb *in) {
    switch (format.bitsPerPixel) {
        case 1:
            for (int i = 0; i < count; ++i) {
                const int px = x + i;
                const uint8_t bit = uint8_t(0x80 >> (px & 7));
                // Eight pixels share a byte, so one bit is set or cleared and the neighbours
                // outside the span survive.
                if (nearestIndex(format, in[i]) & 1)
                    row[px >> 3] |= bit;
                else
                    row[px >> 3] &= uint8_t(~bit);
            }
            return;
        case 4:
            for (int i = 0; i < count; ++i) {
                const int px = x + i;
                // The mask keeps an index from a table longer than 16 entries from spilling into
                // the neighbouring pixel.
                const uint8_t index = uint8_t(nearestIndex(format, in[i]) & 0xF);
                uint8_t &byte = row[px >> 1];
                byte = (px & 1) ? uint8_t((byte & 0xF0) | index)
                                : uint8_t((byte & 0x0F) | (index << 4));
            }
            return;
        case 8: {
            uint8_t *p = row + x;
            // With an Arbitrary table each pixel costs a search of the table, so long spans are
            // much slower than with a ramp or cube.
            for (int i = 0; i < count; ++i) p[i] = uint8_t(nearestIndex(format, in[i]));
            return;
        }
        case 16: {
            uint8_t *p = row + size_t(x) * 2;
            for (int i = 0; i < count; ++i) {
                const uint32_t v = packMasked(format, in[i]);
                p[2 * i] = uint8_t(v);
                p[2 * i + 1] = uint8_t(v >> 8);
            }
            return;
        }
        case 24: {
            uint8_t *p = row + size_t(x) * 3;
            for (int i = 0; i < count; ++i, p += 3) {
                p[0] = uint8_t(in[i]);
                p[1] = uint8_t(in[i] >> 8);
                p[2] = uint8_t(in[i] >> 16);
            }
            return;
        }
        case 32: {
            uint8_t *p = row + size_t(x) * 4;
            if (format.standard32) {
                for (int i = 0; i < count; ++i) {
                    // The unused byte is written as zero, whatever the input carries there.
                    const uint32_t v = in[i] & 0xFFFFFF;
                    std::memcpy(p + 4 * i, &v, 4);
                }
            } else {
                for (int i = 0; i < count; ++i) {
                    const uint32_t v = packMasked(format, in[i]);
                    std::memcpy(p + 4 * i, &v, 4);
                }
            }
            return;
        }
        default:
            return;
    }
}

Xrgb readPixel(const PixelFormat &format, const uint8_t *row, int x) {
    Xrgb color;
    decodeRow(format, row, x, 1, &color);
    return color;
}

void writePixel(const PixelFormat &format, uint8_t *row, int x, Xrgb color) {
    encodeRow(format, row, x, 1, &color);
}

// Follows the same steps as encoding and then decoding, without touching a row. In a 555 layout a
// channel of 100 narrows to 12 and widens again to 99.
Xrgb nearestRepresentable(const PixelFormat &format, Xrgb color) {
    if (format.bitsPerPixel <= 8) return tableColor(format, unsigned(nearestIndex(format, color)));
    if (format.bitsPerPixel == 24 || format.standard32) return color & 0xFFFFFF;
    return unpackMasked(format, packMasked(format, color));
}

}  // namespace platform_internal
