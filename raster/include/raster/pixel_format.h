// Pixel layouts and the one row converter between any two of them.
//
// The converter works through one general path that is always right:
// every pixel is read into the working form (bytes B, G, R, A; 16-bit
// channels when either side has more than 8 bits a channel, so that nothing
// is lost on the way) and written from it. Above it sits a table of fast
// paths for the pairs that pictures and surfaces meet most; each gives the
// same bytes as the general path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace raster {

// A pixel of the working form as a 32-bit word 0xAARRGGBB: bytes B, G, R, A
// in memory. With A 0 it is also how an x8r8g8b8 surface stores a pixel.
using Xrgb = uint32_t;

inline Xrgb makeXrgb(unsigned red, unsigned green, unsigned blue) {
    return (Xrgb(red) << 16) | (Xrgb(green) << 8) | Xrgb(blue);
}
inline unsigned redOf(Xrgb c) { return (c >> 16) & 0xFF; }
inline unsigned greenOf(Xrgb c) { return (c >> 8) & 0xFF; }
inline unsigned blueOf(Xrgb c) { return c & 0xFF; }

// Gray level of a colour, weights summing to 256 so that gray stays gray.
inline uint8_t luma(uint32_t red, uint32_t green, uint32_t blue) {
    return uint8_t((red * 77 + green * 150 + blue * 29 + 128) >> 8);
}

enum class Layout : uint8_t {
    Index1,    // colour-table indices, the leftmost pixel in the highest bits
    Index4,    //
    Index8,    //
    Masked16,  // 16-bit words with three channel masks
    Gray16,    // 16-bit gray levels
    Gray8,     // 8-bit gray levels; a colour is written as its luma
    Bgr24,     // bytes B, G, R
    Rgb24,     // bytes R, G, B
    Bgrx32,    // B, G, R and a byte that reads as opaque and is written 0
    Bgra32,    // B, G, R, A
    Rgba32,    // R, G, B, A
    Masked32,  // 32-bit words with three channel masks and no alpha
    Bgr48,     // 16-bit native-endian channels B, G, R
    Rgb48,     //
    Bgra64,    //
    Rgba64,    //
};

int bitsPerPixel(Layout layout);
inline bool isIndexed(Layout layout) { return layout <= Layout::Index8; }

// One channel of a masked layout.
struct ChannelMask {
    uint32_t mask = 0;
    int shift = 0;  // position of the lowest set bit
    int width = 0;  // number of bits from that position to the highest set bit
};
ChannelMask channelMask(uint32_t mask);

// How a colour table is searched for the entry nearest to a colour. The
// regular tables are searched by arithmetic instead of a scan.
enum class ColorTableKind : uint8_t {
    Arbitrary,   // any entries: nearest by squared distance
    BlackWhite,  // entry 0 black, entry 1 white
    GrayRamp,    // evenly spaced grays from black to white
    ColorCube,   // 6 x 6 x 6 cube, index 36 r + 6 g + b
};
// The kind of the table's entries, judged from the entries alone.
ColorTableKind colorTableKind(const uint8_t *colors, int count);

struct PixelFormat {
    Layout layout = Layout::Bgra32;
    // Masked layouts: the channels.
    ChannelMask red, green, blue;
    // Index layouts: `colorCount` entries of 4 bytes (B, G, R, unused),
    // borrowed from whoever made the format. An index past the table reads
    // as black.
    const uint8_t *colors = nullptr;
    int colorCount = 0;
    ColorTableKind tableKind = ColorTableKind::Arbitrary;
};

inline PixelFormat plainFormat(Layout layout) {
    PixelFormat format;
    format.layout = layout;
    return format;
}
// A masked layout of 16 or 32 bits; 32 bits with the masks of x8r8g8b8
// is Bgrx32.
PixelFormat maskedFormat(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue);
PixelFormat indexedFormat(int bitsPerPixel, const uint8_t *colors, int colorCount,
                          ColorTableKind kind);

// Colour-table index of pixel x of a 1, 4 or 8-bit row, and writing one.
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

// The table entry nearest to a colour, by the table's kind.
int nearestIndex(const PixelFormat &format, Xrgb color);

// Converts pixels of one layout into another. Made once for a pair of
// formats and used for every row; the formats' colour tables must outlive it.
class RowConverter {
public:
    RowConverter(const PixelFormat &from, const PixelFormat &to);

    // Converts `count` pixels: pixel fromX onwards of `in` into pixel toX
    // onwards of `out`. Index layouts of fewer than 8 bits keep the other
    // pixels of the bytes they share.
    void convert(const uint8_t *in, int fromX, uint8_t *out, int toX, int count) const;

    // True when the pair is served by a fast path (for the tests, which
    // check each against the general path).
    bool fast() const { return fast_ != nullptr; }
    // The same conversion through the general path alone.
    void convertGeneral(const uint8_t *in, int fromX, uint8_t *out, int toX, int count) const;

    using FastPath = void (*)(const uint8_t *in, uint8_t *out, int count, const RowConverter &);
    // 8-bit index sources: each index as the destination's bytes, 4 bytes
    // apart (for the fast paths).
    const uint8_t *indexLookup() const { return lookup_; }

private:
    PixelFormat from_, to_;
    FastPath fast_ = nullptr;
    uint8_t lookup_[256 * 4] = {};
};

// The two halves of the general path, for code that works on the working
// form itself: `count` pixels from pixel x on as B, G, R, A (opaque where the
// layout has no alpha), with 8-bit channels (16-bit channels keep their high
// byte) or 16-bit ones (8-bit channels widened by 257); and written back
// (16-bit channels narrowed with rounding; colours a layout cannot hold
// become the nearest it can).
void readBgra(const PixelFormat &format, const uint8_t *row, int x, int count, uint8_t *out);
void readBgra16(const PixelFormat &format, const uint8_t *row, int x, int count, uint16_t *out);
void writeBgra(const PixelFormat &format, uint8_t *row, int x, int count, const uint8_t *in);
void writeBgra16(const PixelFormat &format, uint8_t *row, int x, int count, const uint16_t *in);

// One conversion, for a few pixels.
void convertPixels(const PixelFormat &from, const uint8_t *in, int fromX, const PixelFormat &to,
                   uint8_t *out, int toX, int count);

}  // namespace raster
