// The PNG reader: every colour type and bit depth with and without
// transparency, interlaced or not, compared pixel by pixel with the samples
// the pictures were encoded from; background colour and density; files from
// another encoder; malformed and truncated files.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec_decode.h"
#include "png_encode.h"
#include "test_support.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace tk {
// A const object at namespace scope has internal linkage unless it is declared extern, so this
// declaration is what lets the tests name the codec and drive it directly. The last group of tests
// goes through toolkit() instead.
extern const Codec kPngCodec;
}

namespace {

using testsupport::Bytes;
using testsupport::dataPath;
using tktest::decodeWith;
using tktest::MalformedCase;
using tktest::prefix;
using tktest::readInfoWith;

constexpr uint32_t kWidth = 19, kHeight = 11;  // odd, so packed rows end mid-byte

// ---- pictures encoded here, with libspng's encoder ----

struct PngCase {
    // PNG's own colour type number. caseName uses it as an index into its table of names, so only
    // 0, 2, 3, 4 and 6 give a usable name.
    uint8_t colorType;
    uint8_t bitDepth;
    bool transparency;  // a tRNS chunk that makes some pixels see-through
    bool interlaced;
    int32_t order;  // the order the load asks for
};

// Samples stored per pixel in the file, not in the decoded bitmap. The default covers plain gray
// and palette pictures, which store one level or one index.
int channelsOf(uint8_t colorType) {
    switch (colorType) {
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// Meaningful for palette pictures only. Depths below 8 fill their whole index range (2, 4 or 16
// entries), while 8 bits gets 200 of the possible 256, so a reader that assumes a full palette is
// caught by the count check in PngEveryKind.
uint32_t paletteSize(const PngCase &c) { return c.bitDepth == 8 ? 200 : 1u << c.bitDepth; }

// Each channel follows its own formula, so swapped channels or a shifted index show up. The casts
// wrap modulo 256 for larger indices. Entry 2 is (11, 249, 29), a value the "palette" case of
// PngChunks spells out, so a change here must be made there too.
spng_plte_entry paletteEntry(uint32_t i) {
    return spng_plte_entry{uint8_t(i * 5 + 1), uint8_t(255 - i * 3), uint8_t(i * 11 + 7), 0};
}

// The first palette entries are given alphas 0, 60, 120, 180; the rest stay opaque.
constexpr uint32_t kAlphaEntries = 4;
// For i of 0 to 3 the product is at most 180 and fits the byte. Both the encoder and
// expectedChannels call this, so the file and the expectation agree.
uint8_t paletteAlpha(uint32_t i) { return i < kAlphaEntries ? uint8_t(i * 60) : 255; }

// Sample `channel` of pixel (x, y) as stored in the file, at its bit depth.
uint32_t sampleAt(const PngCase &c, uint32_t x, uint32_t y, uint32_t channel) {
    // The index stays below the palette size, which keeps the file valid. With 4 bits, pixel (5,
    // 4) gives 17 % 16 = 1. With 8 bits the largest value is 18 + 30 = 48, so the upper entries
    // are checked through the palette and not through pixels.
    if (c.colorType == SPNG_COLOR_TYPE_INDEXED) return (x + 3 * y) % paletteSize(c);
    // The factors change both bytes of the sample, so a dropped low byte or a swapped pair is
    // noticed: pixel (1, 0) of channel 0 is 2731 + 257 = 2988, or 0x0BAC.
    if (c.bitDepth == 16) return (x * 2731 + y * 1237 + channel * 4099 + 0x0101) & 0xFFFF;
    // The remainder fits the sample to its depth. At 1 bit this reduces to (x + y + 1) % 2 for
    // channel 0, a checkerboard that starts with 1; at 8 bits pixel (0, 0) is 11.
    return (x * 37 + y * 101 + channel * 53 + 11) % (1u << c.bitDepth);
}

// Packs the samples of sampleAt into rows as the PNG format lays them out, then passes them to the
// shared encoder helper with a callback that sets the optional chunks. Expectations are computed
// from the same sampleAt, so no reference picture is needed. Callers check that the result is not
// empty before they decode it.
Bytes encodePng(const PngCase &c, const std::optional<spng_bkgd> &background = std::nullopt,
                const std::optional<spng_phys> &density = std::nullopt) {
    const uint32_t channels = uint32_t(channelsOf(c.colorType));
    // Rounds up to whole bytes, as each PNG row starts on a byte boundary: 19 gray pixels of 4
    // bits are 76 bits and take 10 bytes, 19 RGB pixels of 16 bits take 114.
    const size_t rowBytes = (size_t(kWidth) * channels * c.bitDepth + 7) / 8;
    // The zero fill matters: packed samples are ORed in below, and the unused bits at the end of a
    // row stay 0.
    std::vector<uint8_t> pixels(rowBytes * kHeight, 0);
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t *row = pixels.data() + y * rowBytes;
        for (uint32_t x = 0; x < kWidth; ++x) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const uint32_t v = sampleAt(c, x, y, ch), at = x * channels + ch;
                if (c.bitDepth == 16) {
                    const uint16_t wide = uint16_t(v);
                    std::memcpy(row + at * 2, &wide, 2);  // the encoder takes host order
                } else if (c.bitDepth == 8) {
                    row[at] = uint8_t(v);
                } else {
                    // Packed samples run from the high bits down. At 2 bits, sample 5 starts at
                    // bit 10, which is byte 1 with a shift of 8 - 2 - 2 = 4. A sample never
                    // crosses a byte, since 1, 2 and 4 all divide 8.
                    const uint32_t bit = at * c.bitDepth;
                    row[bit / 8] |= uint8_t(v << (8 - c.bitDepth - bit % 8));
                }
            }
        }
    }

    // The two zeros are the compression and filter methods, for which PNG defines only the value
    // 0.
    const spng_ihdr ihdr{kWidth,
                         kHeight,
                         c.bitDepth,
                         c.colorType,
                         0,
                         0,
                         uint8_t(c.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)};
    return tktest::encodeSpng(ihdr, pixels, [&](spng_ctx *ctx) {
        // The palette is set before the chunks that refer to it: tRNS gives alphas to its entries
        // by position and bKGD names one by index.
        if (c.colorType == SPNG_COLOR_TYPE_INDEXED) {
            spng_plte plte{};
            plte.n_entries = paletteSize(c);
            for (uint32_t i = 0; i < plte.n_entries; ++i) plte.entries[i] = paletteEntry(i);
            spng_set_plte(ctx, &plte);
        }
        // For gray and RGB, tRNS names a single see-through colour. Taking the colour of pixel (0,
        // 0) guarantees that at least one pixel matches, and expectedChannels compares against
        // that same pixel.
        if (c.transparency) {
            spng_trns trns{};
            if (c.colorType == SPNG_COLOR_TYPE_GRAYSCALE)
                trns.gray = uint16_t(sampleAt(c, 0, 0, 0));
            if (c.colorType == SPNG_COLOR_TYPE_TRUECOLOR) {
                trns.red = uint16_t(sampleAt(c, 0, 0, 0));
                trns.green = uint16_t(sampleAt(c, 0, 0, 1));
                trns.blue = uint16_t(sampleAt(c, 0, 0, 2));
            }
            if (c.colorType == SPNG_COLOR_TYPE_INDEXED) {
                // PNG allows no more alphas than palette entries, so a 1-bit palette gets two, 0
                // and 60, in place of four.
                trns.n_type3_entries = std::min(kAlphaEntries, paletteSize(c));
                for (uint32_t i = 0; i < trns.n_type3_entries; ++i)
                    trns.type3_alpha[i] = paletteAlpha(i);
            }
            spng_set_trns(ctx, &trns);
        }
        if (background) {
            // The libspng setters take a pointer to non-const, so the const optional's value is
            // copied first.
            spng_bkgd b = *background;
            spng_set_bkgd(ctx, &b);
        }
        if (density) {
            spng_phys p = *density;
            spng_set_phys(ctx, &p);
        }
    });
}

// ---- what a load must give ----

struct Layout {
    // The shape of the decoded bitmap. The alpha flag also tells expectedChannels whether a last
    // channel follows the colours.
    int32_t bitsPerPixel;
    int32_t order;
    bool alpha;
};

// States the conversion rules of a load. Transparency of whatever kind forces colour with alpha,
// at 8 or 16 bits a channel, so a 1-bit gray file with tRNS becomes 32 bits. Without it, gray and
// palette pictures keep their depth, except that 2 bits are stored as 4. The order asked for
// counts only where colour channels are stored: opaque gray reports TK_ORDER_GRAY, and an opaque
// palette picture reports BGR even when RGB was requested.
Layout expectedLayout(const PngCase &c) {
    const int32_t color = c.order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR;
    const bool wide = c.bitDepth == 16;
    switch (c.colorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (c.transparency) return {wide ? 64 : 32, color, true};
            return {c.bitDepth == 2 ? 4 : c.bitDepth, TK_ORDER_GRAY, false};
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (c.transparency) return {wide ? 64 : 32, color, true};
            return {wide ? 48 : 24, color, false};
        case SPNG_COLOR_TYPE_INDEXED:
            if (c.transparency) return {32, color, true};
            return {c.bitDepth == 2 ? 4 : c.bitDepth, TK_ORDER_BGR, false};
        // Gray with alpha shares this branch with RGBA: its gray is spread over three colour
        // channels, so two 8-bit samples in the file become 32 bits in memory.
        default:
            return {wide ? 64 : 32, color, true};
    }
}

// Channels of the decoded pixel (x, y) in memory order, 8 or 16 bits each.
std::vector<uint32_t> expectedChannels(const PngCase &c, const Layout &layout, uint32_t x,
                                       uint32_t y) {
    // Reference decoder for one pixel, used where the bitmap holds whole bytes or 16-bit words per
    // channel. Opaque palette pictures and packed gray return from the test earlier and are
    // compared as indices or levels.
    const bool wide = c.bitDepth == 16;
    const uint32_t top = wide ? 65535 : 255;
    // Scales low gray depths to 8 bits. The possible values 1, 3, 15 and 255 all divide 255, so
    // the division below is exact: level 5 of 15 gives 85. Samples of 16 bits are passed on
    // unscaled.
    const uint32_t sourceTop = (1u << c.bitDepth) - 1;
    uint32_t red, green, blue, alpha = top;
    switch (c.colorType) {
        case SPNG_COLOR_TYPE_INDEXED: {
            const uint32_t i = sampleAt(c, x, y, 0);
            const spng_plte_entry e = paletteEntry(i);
            red = e.red, green = e.green, blue = e.blue;
            alpha = paletteAlpha(i);
            break;
        }
        case SPNG_COLOR_TYPE_GRAYSCALE:
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: {
            const uint32_t v = sampleAt(c, x, y, 0);
            red = green = blue = wide ? v : v * 255 / sourceTop;
            if (c.colorType == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) alpha = sampleAt(c, x, y, 1);
            // The match is made on the stored level and not on the scaled one, because tRNS is
            // given at the file's own bit depth. The gray value itself is kept under the zero
            // alpha.
            if (c.transparency && v == sampleAt(c, 0, 0, 0)) alpha = 0;
            break;
        }
        default: {
            red = sampleAt(c, x, y, 0), green = sampleAt(c, x, y, 1), blue = sampleAt(c, x, y, 2);
            if (c.colorType == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) alpha = sampleAt(c, x, y, 3);
            // All three channels must match for the pixel to become see-through. The samples are 8
            // or 16 bits here and unscaled, so they compare directly with those written into tRNS.
            if (c.transparency && red == sampleAt(c, 0, 0, 0) && green == sampleAt(c, 0, 0, 1) &&
                blue == sampleAt(c, 0, 0, 2))
                alpha = 0;
        }
    }
    if (layout.order == TK_ORDER_GRAY) return {red};
    std::vector<uint32_t> out = layout.order == TK_ORDER_RGB
                                    ? std::vector<uint32_t>{red, green, blue}
                                    : std::vector<uint32_t>{blue, green, red};
    if (layout.alpha) out.push_back(alpha);
    return out;
}

// The leftmost pixel sits in the highest bits. At 4 bits, x = 3 is the low half of byte 1; at 1
// bit, x = 10 is byte 1 shifted right by 5. There is no 2-bit branch because expectedLayout turns
// that depth into 4.
uint32_t indexAt(const uint8_t *row, uint32_t x, int32_t bitsPerPixel) {
    if (bitsPerPixel == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    if (bitsPerPixel == 4) return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    return row[x];
}

// GoogleTest needs unique names made of letters, digits and underscores, so each field that varies
// adds its own part, as in palette4_trns_adam7_rgborder. The blank entries stand at 1 and 5, which
// are not PNG colour types.
std::string caseName(const testing::TestParamInfo<PngCase> &info) {
    const PngCase &c = info.param;
    static const char *const kTypes[] = {"gray", "", "rgb", "palette", "grayalpha", "", "rgba"};
    return std::string(kTypes[c.colorType]) + std::to_string(c.bitDepth) +
           (c.transparency ? "_trns" : "") + (c.interlaced ? "_adam7" : "") +
           (c.order == TK_ORDER_RGB ? "_rgborder" : "");
}

// Builds the product of colour type, permitted depth, transparency, interlacing and requested
// order, 84 cases in all: 20 gray, 16 RGB, 32 palette, 8 gray with alpha and 8 RGBA.
std::vector<PngCase> everyKind() {
    struct Kind {
        uint8_t colorType;
        std::vector<uint8_t> depths;
        // PNG forbids a tRNS chunk for the two types that already carry an alpha channel.
        bool transparencyAllowed;
    };
    const Kind kinds[] = {
        {SPNG_COLOR_TYPE_GRAYSCALE, {1, 2, 4, 8, 16}, true},
        {SPNG_COLOR_TYPE_TRUECOLOR, {8, 16}, true},
        {SPNG_COLOR_TYPE_INDEXED, {1, 2, 4, 8}, true},
        {SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, {8, 16}, false},
        {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {8, 16}, false},
    };
    std::vector<PngCase> cases;
    for (const Kind &k : kinds)
        for (uint8_t depth : k.depths)
            for (bool trns : {false, true})
                for (bool interlaced : {false, true}) {
                    if (trns && !k.transparencyAllowed) continue;
                    cases.push_back({k.colorType, depth, trns, interlaced, TK_ORDER_BGR});
                    // Gray is requested in BGR only, so the RGB order is exercised with the other
                    // four types.
                    if (k.colorType != SPNG_COLOR_TYPE_GRAYSCALE)
                        cases.push_back({k.colorType, depth, trns, interlaced, TK_ORDER_RGB});
                }
    return cases;
}

class PngEveryKind : public testing::TestWithParam<PngCase> {};

// Encodes one case, reads it once for its information and once in full, and holds both results to
// the same expectations. The pixels are then compared in one of three ways, chosen by the expected
// layout: packed gray levels, palette indices, or whole channels.
TEST_P(PngEveryKind, DecodesEverySampleIntoTheToolkitLayout) {
    const PngCase c = GetParam();
    const Bytes file = encodePng(c);
    ASSERT_FALSE(file.empty());
    const Layout want = expectedLayout(c);

    tk::ImageInfo header;
    ASSERT_EQ(readInfoWith(tk::kPngCodec, file, &header, c.order), TK_SUCCESS);
    auto decoded = decodeWith(tk::kPngCodec, file, c.order);
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    for (const tk::ImageInfo &info : {header, decoded->info}) {
        EXPECT_EQ(info.format, TK_FMT_PNG);
        EXPECT_EQ(info.width, int32_t(kWidth));
        EXPECT_EQ(info.height, int32_t(kHeight));
        EXPECT_EQ(info.bitsPerPixel, want.bitsPerPixel);
        EXPECT_EQ(info.order, want.order);
        EXPECT_EQ((info.flags & TK_INFO_ALPHA) != 0, want.alpha);
        EXPECT_EQ(info.frameCount, 1);
    }
    const struct_TK_Bitmap &bitmap = decoded->bitmap.handle;
    // These stop the test on a mismatch, because the loops below compute offsets from the expected
    // size and depth and would otherwise read outside the bitmap's rows.
    ASSERT_EQ(bitmap.Width, int32_t(kWidth));
    ASSERT_EQ(bitmap.Height, int32_t(kHeight));
    ASSERT_EQ(bitmap.BitsPerPixel, want.bitsPerPixel);
    ASSERT_EQ(bitmap.Order, want.order);

    // Going from 2 to 4 bits multiplies a level by 15 / 3 = 5, so 0, 1, 2, 3 become 0, 5, 10, 15
    // and keep their share of full scale. Gray of 8 and 16 bits goes on to the channel loop at the
    // end.
    if (want.bitsPerPixel < 8 && want.order == TK_ORDER_GRAY) {
        // Gray of 1, 2 and 4 bits keeps its levels, 2-bit ones as 4-bit.
        const uint32_t scale = c.bitDepth == 2 ? 5 : 1;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(indexAt(decoded->row(int32_t(y)), x, want.bitsPerPixel),
                          sampleAt(c, x, y, 0) * scale)
                    << "at " << x << "," << y;
        return;
    }
    if (want.bitsPerPixel <= 8 && want.order != TK_ORDER_GRAY) {
        // Palette pictures keep their indices and the file's palette.
        RGBQUAD palette[256];
        // The count must be the file's own and not the most the bitmap's depth allows: 4 for a
        // 2-bit file held at 4 bits per pixel, 200 for an 8-bit one.
        ASSERT_EQ(tk_get_palette(&bitmap, palette, 256), paletteSize(c));
        for (uint32_t i = 0; i < paletteSize(c); ++i) {
            const spng_plte_entry e = paletteEntry(i);
            ASSERT_EQ(palette[i].rgbRed, e.red);
            ASSERT_EQ(palette[i].rgbGreen, e.green);
            ASSERT_EQ(palette[i].rgbBlue, e.blue);
        }
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ASSERT_EQ(indexAt(decoded->row(int32_t(y)), x, want.bitsPerPixel),
                          sampleAt(c, x, y, 0))
                    << "at " << x << "," << y;
        return;
    }
    // Depths of 16, 48 and 64 hold one, three or four channels of 16 bits. The others that get
    // here, 8, 24 and 32, hold bytes.
    const bool wide = want.bitsPerPixel == 16 || want.bitsPerPixel >= 48;
    for (uint32_t y = 0; y < kHeight; ++y) {
        const uint8_t *row = decoded->row(int32_t(y));
        for (uint32_t x = 0; x < kWidth; ++x) {
            const std::vector<uint32_t> channels = expectedChannels(c, want, x, y);
            for (size_t ch = 0; ch < channels.size(); ++ch) {
                // The number of expected channels doubles as the samples per pixel, so in a 48-bit
                // row channel 2 of pixel 4 is sample 14, at byte 28.
                const size_t at = x * channels.size() + ch;
                uint32_t got;
                if (wide) {
                    uint16_t value;
                    // Copied rather than read through a cast pointer, which avoids alignment and
                    // aliasing trouble. The value is expected in host order.
                    std::memcpy(&value, row + at * 2, 2);
                    got = value;
                } else {
                    got = row[at];
                }
                ASSERT_EQ(got, channels[ch]) << "channel " << ch << " at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllColorTypes, PngEveryKind, testing::ValuesIn(everyKind()), caseName);

// ---- background colour and density ----

struct ChunkCase {
    const char *name;
    PngCase picture;
    std::optional<spng_bkgd> background;
    std::optional<spng_phys> density;
    bool wantBackground;
    // Compared only when wantBackground is set; the other cases leave it 0.
    COLORREF wantColor;
    // Expected on both axes, so a case must give the same density for x and y. 0 stands for no
    // usable density.
    int32_t wantDpi;
};

class PngChunks : public testing::TestWithParam<ChunkCase> {};

// Checks that the optional chunks come out the same from the information read and from the full
// load. Pixels are not looked at here.
TEST_P(PngChunks, BackgroundAndDensityReachTheInformation) {
    const ChunkCase &c = GetParam();
    const Bytes file = encodePng(c.picture, c.background, c.density);
    ASSERT_FALSE(file.empty());
    tk::ImageInfo header;
    ASSERT_EQ(readInfoWith(tk::kPngCodec, file, &header), TK_SUCCESS);
    auto decoded = decodeWith(tk::kPngCodec, file);
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    for (const tk::ImageInfo &info : {header, decoded->info}) {
        EXPECT_EQ((info.flags & TK_INFO_BACKGROUND) != 0, c.wantBackground);
        if (c.wantBackground) {
            EXPECT_EQ(info.background, c.wantColor);
        }
        EXPECT_EQ(info.xResolution, c.wantDpi);
        EXPECT_EQ(info.yResolution, c.wantDpi);
    }
}

// One plain picture for each way a background can be stored: the colour type decides whether bKGD
// holds a gray level, three samples or a palette index, and the bit depth decides its scale.
constexpr PngCase kGray8{SPNG_COLOR_TYPE_GRAYSCALE, 8, false, false, TK_ORDER_BGR};
constexpr PngCase kGray4{SPNG_COLOR_TYPE_GRAYSCALE, 4, false, false, TK_ORDER_BGR};
constexpr PngCase kGray16{SPNG_COLOR_TYPE_GRAYSCALE, 16, false, false, TK_ORDER_BGR};
constexpr PngCase kRgb8{SPNG_COLOR_TYPE_TRUECOLOR, 8, false, false, TK_ORDER_BGR};
constexpr PngCase kRgb16{SPNG_COLOR_TYPE_TRUECOLOR, 16, false, false, TK_ORDER_BGR};
constexpr PngCase kPalette4{SPNG_COLOR_TYPE_INDEXED, 4, false, false, TK_ORDER_BGR};

// Each of these three helpers fills just the part of the struct that matches one family of colour
// types. Values are given at the picture's own bit depth, not at 8 bits.
spng_bkgd grayBackground(uint16_t gray) { return spng_bkgd{gray, 0, 0, 0, 0}; }
spng_bkgd colorBackground(uint16_t r, uint16_t g, uint16_t b) { return spng_bkgd{0, r, g, b, 0}; }
spng_bkgd paletteBackground(uint16_t index) { return spng_bkgd{0, 0, 0, 0, index}; }

// Backgrounds of 16 bits are expected to keep their high byte: 0x22FF gives 0x22, where rounding
// to the nearest 8-bit value would give 0x23. The density has to be rounded, though: 11811 *
// 0.0254 is 299.9994, which truncation would turn into 299.
INSTANTIATE_TEST_SUITE_P(
    Cases, PngChunks,
    testing::Values(
        ChunkCase{"none", kRgb8, std::nullopt, std::nullopt, false, 0, 0},
        ChunkCase{"gray8", kGray8, grayBackground(100), std::nullopt, true, RGB(100, 100, 100), 0},
        // A 4-bit level of 5 is 5/15 of full scale.
        ChunkCase{"gray4", kGray4, grayBackground(5), std::nullopt, true, RGB(85, 85, 85), 0},
        ChunkCase{"gray16", kGray16, grayBackground(0x1234), std::nullopt, true,
                  RGB(0x12, 0x12, 0x12), 0},
        ChunkCase{"rgb8", kRgb8, colorBackground(10, 20, 30), std::nullopt, true, RGB(10, 20, 30),
                  0},
        ChunkCase{"rgb16", kRgb16, colorBackground(0x1100, 0x22FF, 0x3380), std::nullopt, true,
                  RGB(0x11, 0x22, 0x33), 0},
        ChunkCase{"palette", kPalette4, paletteBackground(2), std::nullopt, true, RGB(11, 249, 29),
                  0},
        // 11811 pixels per metre are 300 per inch; unit 0 gives only an aspect ratio.
        ChunkCase{"dpi300", kRgb8, std::nullopt, spng_phys{11811, 11811, 1}, false, 0, 300},
        ChunkCase{"aspectOnly", kRgb8, std::nullopt, spng_phys{2, 2, 0}, false, 0, 0}),
    [](const testing::TestParamInfo<ChunkCase> &info) { return std::string(info.param.name); });

// ---- files written by another encoder (scripts/make_jpeg_png_fixtures.sh) ----

Bytes fixture(const std::string &name) { return tktest::fixtureFile("png/" + name); }

// The pattern of the fixtures: six 16 x 16 blocks.
constexpr uint32_t kBlockColors[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF},
                                         {0xFFFFFF, 0x000000, 0x808080}};

// What one fixture must report. The flags are compared as a whole, so an unexpected extra flag
// fails as well as a missing one.
struct FixtureCase {
    const char *file;
    int32_t bitsPerPixel;
    uint32_t flags;
    COLORREF background;
    int32_t dpi;
    bool showsPattern;  // the six coloured blocks, exactly
};

class PngFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(PngFixtures, LoadWithTheirHeaderValuesAndPixels) {
    const FixtureCase &c = GetParam();
    auto decoded = decodeWith(tk::kPngCodec, fixture(std::string("valid/") + c.file));
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    EXPECT_EQ(decoded->info.width, 48);
    EXPECT_EQ(decoded->info.height, 32);
    EXPECT_EQ(decoded->info.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(decoded->info.flags, c.flags);
    EXPECT_EQ(decoded->info.background, c.background);
    EXPECT_EQ(decoded->info.xResolution, c.dpi);
    // The two 1-bit gray files cannot hold the coloured blocks, so only their header values are
    // checked here; their pixels are compared with each other in the interlacing test below.
    if (!c.showsPattern) return;
    // A step of 5 visits offsets 0, 5, 10 and 15 of each block, so its first and last rows and
    // columns are included and a shift by one pixel is caught.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx)
            for (int32_t y = by * 16; y < by * 16 + 16; y += 5)
                for (int32_t x = bx * 16; x < bx * 16 + 16; x += 5)
                    ASSERT_EQ(tktest::rgbAt(decoded->bitmap.handle, x, y), kBlockColors[by][bx])
                        << c.file << " at " << x << "," << y;
}

// palette8_trns.png is expected at 32 bits and still has to show the pattern. Its gray block has
// zero alpha, so the colour beneath a see-through pixel must survive the load.
INSTANTIATE_TEST_SUITE_P(
    Files, PngFixtures,
    testing::Values(FixtureCase{"rgb8.png", 24, 0, 0, 0, true},
                    FixtureCase{"rgb8_adam7.png", 24, 0, 0, 0, true},
                    FixtureCase{"rgb16.png", 48, 0, 0, 0, true},
                    FixtureCase{"rgba8.png", 32, TK_INFO_ALPHA, 0, 0, true},
                    FixtureCase{"rgba8_adam7.png", 32, TK_INFO_ALPHA, 0, 0, true},
                    FixtureCase{"palette4.png", 4, 0, 0, 0, true},
                    FixtureCase{"palette8_trns.png", 32, TK_INFO_ALPHA, 0, 0, true},
                    FixtureCase{"gray1.png", 1, 0, 0, 0, false},
                    FixtureCase{"gray1_adam7.png", 1, 0, 0, 0, false},
                    FixtureCase{"rgb8_bkgd.png", 24, TK_INFO_BACKGROUND, RGB(0x33, 0x66, 0x99), 0,
                                true},
                    FixtureCase{"rgb8_300dpi.png", 24, 0, 0, 300, true}));

TEST(PngFixtureFiles, InterlacedFilesDecodeLikeTheirPlainTwins) {
    for (const char *name : {"rgb8", "rgba8", "gray1"}) {
        auto plain = decodeWith(tk::kPngCodec, fixture(std::string("valid/") + name + ".png"));
        auto adam7 =
            decodeWith(tk::kPngCodec, fixture(std::string("valid/") + name + "_adam7.png"));
        ASSERT_EQ(plain->status, TK_SUCCESS);
        ASSERT_EQ(adam7->status, TK_SUCCESS);
        // Compared first because the row size of the plain picture is the length given to memcmp
        // for both.
        ASSERT_EQ(plain->rowBytes(), adam7->rowBytes());
        for (int32_t y = 0; y < 32; ++y)
            ASSERT_EQ(std::memcmp(plain->row(y), adam7->row(y), plain->rowBytes()), 0)
                << name << " row " << y;
    }
}

// The two points are read off the block pattern: (40, 20) lies in column 2 of row 1, the gray
// block, and (4, 4) in column 0 of row 0, the red one. The second check shows that the other
// entries stay fully opaque.
TEST(PngFixtureFiles, TransparentPaletteEntryGivesZeroAlpha) {
    auto decoded = decodeWith(tk::kPngCodec, fixture("valid/palette8_trns.png"));
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(&decoded->bitmap.handle, 40, 20, &argb));  // the gray block
    EXPECT_EQ(argb >> 24, 0u);
    ASSERT_TRUE(tk_get_pixel(&decoded->bitmap.handle, 4, 4, &argb));  // the red block
    EXPECT_EQ(argb, 0xFFFF0000u);
}

// ---- malformed files ----

class PngMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(PngMalformed, GiveAnErrorCodeAndAllocateOnlyWhatTheHeaderAllows) {
    tktest::expectMalformed(tk::kPngCodec, fixture(std::string("malformed/") + GetParam().file),
                            GetParam());
}

// The first code is for the information read, the second for the load. They differ where the
// damage or the refusal comes after the header has been accepted: a bad checksum in the image data
// leaves the information readable and fails the load.
INSTANTIATE_TEST_SUITE_P(
    Files, PngMalformed,
    testing::Values(
        MalformedCase{"truncated_signature.png", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
        MalformedCase{"truncated_in_header.png", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
        MalformedCase{"truncated_in_image_data.png", TK_SUCCESS, TK_ERR_INCOMPLETE, true},
        // Every row is there; only the end chunk is missing.
        MalformedCase{"no_end_chunk.png", TK_SUCCESS, TK_SUCCESS, true},
        MalformedCase{"bad_crc_header.png", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false},
        MalformedCase{"bad_crc_image_data.png", TK_SUCCESS, TK_ERR_FILE_CORRUPT, true},
        MalformedCase{"bad_zlib_stream.png", TK_SUCCESS, TK_ERR_FILE_CORRUPT, true},
        // The information read describes what the header says; the load
        // refuses before anything of that size exists.
        MalformedCase{"huge_dimensions.png", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
        MalformedCase{"too_many_pixels.png", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
        MalformedCase{"zero_width.png", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false},
        MalformedCase{"bad_color_type.png", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false},
        MalformedCase{"palette_without_plte.png", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false},
        MalformedCase{"unknown_critical_chunk.png", TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT, false},
        // A chunk that claims more bytes than the file holds: the file ends
        // before it does.
        MalformedCase{"oversized_text_chunk.png", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false}),
    tktest::malformedName);

// Input with nothing of PNG in it is a wrong format and not a file cut short. That includes empty
// input, while truncated_signature.png in the list above must give TK_ERR_INCOMPLETE.
TEST(PngSniff, BytesThatAreNoPngAreRefused) {
    const Bytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    tk::ImageInfo info;
    EXPECT_FALSE(
        tk::formatForCode(TK_FMT_PNG)->sniff(tk::ByteSpan{jpegStart.data(), jpegStart.size()}));
    EXPECT_EQ(readInfoWith(tk::kPngCodec, jpegStart, &info), TK_ERR_FILE_FORMAT);
    EXPECT_EQ(decodeWith(tk::kPngCodec, jpegStart)->status, TK_ERR_FILE_FORMAT);
    EXPECT_EQ(decodeWith(tk::kPngCodec, Bytes{})->status, TK_ERR_FILE_FORMAT);
}

// ---- chunk checksums ----

// Where each chunk of the file starts (its length field), in file order.
std::vector<std::pair<std::string, size_t>> chunksOf(const Bytes &file) {
    std::vector<std::pair<std::string, size_t>> chunks;
    // Starts past the 8-byte signature. A chunk takes 12 bytes besides its data: length, type and
    // checksum, 4 each. The condition keeps the reads of length and type inside the file. A header
    // chunk has 13 data bytes, so the second chunk starts at 8 + 25 = 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
                                uint32_t(file[at + 2]) << 8 | file[at + 3];
        chunks.emplace_back(std::string(file.begin() + long(at + 4), file.begin() + long(at + 8)),
                            at);
        at += 12 + size_t(length);
    }
    return chunks;
}

// The file with the checksum of its first chunk of that type off by one bit.
Bytes withBadChecksum(Bytes file, const std::string &type) {
    for (const auto &[name, at] : chunksOf(file)) {
        if (name != type) continue;
        const uint32_t length = uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 |
                                uint32_t(file[at + 2]) << 8 | file[at + 3];
        // The checksum follows the data, and this is its last byte: for a header chunk at 8 with
        // 13 data bytes, byte 32. The data stays intact, so the checksum is the only thing wrong.
        file[at + 8 + length + 3] ^= 1;
        return file;
    }
    // No chunk of that type. The empty result decodes to TK_ERR_FILE_FORMAT, which none of the
    // callers expect, so a mistyped name fails the test.
    return {};
}

// The file with a text chunk whose checksum is wrong put before its end chunk.
Bytes withDamagedTrailingText(Bytes file) {
    // Three data bytes, a key and a value parted by a zero, then four bytes of room for the
    // checksum. It is filled in properly first and then changed by one bit, which leaves it
    // certain to be wrong.
    const Bytes text = {0, 0, 0, 3, 't', 'E', 'X', 't', 'k', 0, 'v', 0, 0, 0, 0};
    Bytes chunk = text;
    tktest::setPngChunkCrc(chunk, 0);
    chunk.back() ^= 1;
    // Relies on the file being complete, so that its last chunk is the end chunk; with no chunks
    // at all, back() would be undefined.
    const size_t end = chunksOf(file).back().second;
    file.insert(file.begin() + long(end), chunk.begin(), chunk.end());
    return file;
}

// A bad checksum in a critical chunk fails the load, while one in an ancillary chunk costs only
// that chunk. The plain picture is given a density so that there is a pHYs chunk to damage.
TEST(PngChecksums, CriticalChunksThatFailAreRefusedAncillaryOnesSkipped) {
    const Bytes plain = encodePng(kRgb8, std::nullopt, spng_phys{11811, 11811, 1});
    const Bytes palette = encodePng(kPalette4);
    auto whole = decodeWith(tk::kPngCodec, plain);
    ASSERT_EQ(whole->status, TK_SUCCESS);
    // The end chunk counts as critical when present but damaged, although a file that lacks it
    // altogether (no_end_chunk.png) loads with success.
    const std::vector<tktest::StatusCase> refused = {
        {"header", withBadChecksum(plain, "IHDR"), TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"palette", withBadChecksum(palette, "PLTE"), TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        // The information read stops before the image data.
        {"image data", withBadChecksum(plain, "IDAT"), TK_SUCCESS, TK_ERR_FILE_CORRUPT},
        {"end", withBadChecksum(plain, "IEND"), TK_SUCCESS, TK_ERR_FILE_CORRUPT},
    };
    for (const tktest::StatusCase &c : refused) tktest::expectStatuses(tk::kPngCodec, c);

    // A damaged density chunk says nothing: the picture loads without it.
    const std::vector<std::pair<std::string, Bytes>> skipped = {
        {"density before the image data", withBadChecksum(plain, "pHYs")},
        {"text after the image data", withDamagedTrailingText(plain)},
    };
    for (const auto &[name, file] : skipped) {
        SCOPED_TRACE(name);
        auto decoded = decodeWith(tk::kPngCodec, file);
        ASSERT_EQ(decoded->status, TK_SUCCESS);
        EXPECT_EQ(tktest::matchingRows(*decoded, *whole), int32_t(kHeight));
    }
    // Entry 0 is the file with the damaged density. A result of 0 and not 300 shows that the chunk
    // was dropped, not used in spite of its checksum.
    EXPECT_EQ(decodeWith(tk::kPngCodec, skipped[0].second)->info.xResolution, 0);
}

// ---- a file that ends early keeps the rows before its end ----

// A picture of 256 x 256 noisy pixels, whose image data spans many reads.
Bytes largeNoisyPng(bool interlaced) {
    constexpr uint32_t side = 256;
    std::vector<uint8_t> pixels(side * side * 3);
    uint32_t state = 12345;
    for (uint8_t &p : pixels) {
        // A linear congruential generator with a fixed start, so every run encodes the same
        // picture. Unsigned overflow wraps by definition. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        p = uint8_t(state >> 24);
    }
    return tktest::encodeSpng({side, side, 8, SPNG_COLOR_TYPE_TRUECOLOR, 0, 0,
                               uint8_t(interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE)},
                              pixels);
}

// Rows from the top that equal the complete picture's.
TEST(PngTruncated, KeepsTheRowsDecodedBeforeTheEnd) {
    const Bytes file = largeNoisyPng(false);
    auto whole = decodeWith(tk::kPngCodec, file);
    ASSERT_EQ(whole->status, TK_SUCCESS);
    int32_t previous = 0;
    // The percentages must rise, because each round requires at least as many good rows as the one
    // before.
    for (int percent : {25, 50, 75, 99}) {
        auto part = decodeWith(tk::kPngCodec, prefix(file, file.size() * percent / 100));
        ASSERT_EQ(part->status, TK_ERR_INCOMPLETE) << percent << "%";
        ASSERT_TRUE(part->hasPixels());
        // The margin below is ten points: a cut at 25% must leave more than 256 * 15 / 100 = 38
        // rows, one at 99% more than 227.
        const int32_t rows = tktest::matchingRows(*part, *whole);
        // Noise hardly compresses: a cut at p% leaves nearly p% of the rows.
        EXPECT_GT(rows, 256 * (percent - 10) / 100) << percent << "%";
        EXPECT_GE(rows, previous);
        // Even the 99% cut loses about 1,970 bytes, more than two rows of 769 bytes with their
        // filter byte, so the last row cannot have arrived and must be blank.
        EXPECT_TRUE(tktest::blankRow(*part, 255)) << percent << "%";
        previous = rows;
    }
}

TEST(PngTruncated, CutsInEveryPartOfTheFileGiveIncomplete) {
    for (bool interlaced : {false, true}) {
        const Bytes file = largeNoisyPng(interlaced);
        // Right after the signature, in the header chunk, right after it, in the head
        // of the first image data chunk, and in the image data.
        const std::pair<size_t, bool> cuts[] = {{8, false},
                                                {20, false},
                                                {33, false},
                                                {38, false},
                                                {60, true},
                                                {file.size() / 3, true},
                                                {file.size() - 20, true}};
        // No picture is expected until image data has begun. The first image data chunk starts at
        // 33 and its data at 41, so 38 falls in its head and 60 in its data. At the other end, the
        // end chunk (12 bytes) and the last checksum (4) make up 16, so a cut of 20 reaches the
        // image data too.
        for (const auto &[size, keepsPicture] : cuts) {
            auto part = decodeWith(tk::kPngCodec, prefix(file, size));
            EXPECT_EQ(part->status, TK_ERR_INCOMPLETE)
                << size << " bytes, interlaced " << interlaced;
            EXPECT_EQ(part->hasPixels(), keepsPicture) << size << " bytes";
        }
    }
}

// Offset just past the data of the file's last image data chunk.
size_t endOfImageData(const Bytes &file) {
    size_t at = 8, end = 0;
    // Only the length and type need to be present here, so a last chunk that is cut off after them
    // is still seen.
    while (at + 8 <= file.size()) {
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 |
                              size_t(file[at + 2]) << 8 | file[at + 3];
        // Overwritten at each image data chunk, so the last one wins. The result leaves out that
        // chunk's checksum, and stays 0 if there is no image data, which the caller asserts
        // against.
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) end = at + 8 + length;
        at += 12 + length;
    }
    return end;
}

// Tries each length from the bare signature up to one byte short of the file. A zlib stream ends
// in a 4-byte checksum, so a cut that loses no more than part of that must still count as
// incomplete.
TEST(PngTruncated, EveryCutOfASmallFileIsIncompleteUntilTheImageDataIsIn) {
    for (const char *name : {"valid/rgb8.png", "valid/rgba8_adam7.png", "valid/palette4.png",
                             "valid/gray1_adam7.png", "valid/rgb16.png"}) {
        const Bytes file = fixture(name);
        const size_t complete = endOfImageData(file);
        ASSERT_GT(complete, 0u);
        for (size_t size = 8; size < file.size(); ++size) {
            const int status = decodeWith(tk::kPngCodec, prefix(file, size))->status;
            if (size < complete)
                ASSERT_EQ(status, TK_ERR_INCOMPLETE) << name << " cut at " << size;
            else  // every row is in; the checksum or the end chunk is missing
                ASSERT_TRUE(status == TK_SUCCESS || status == TK_ERR_INCOMPLETE)
                    << name << " cut at " << size << ": " << status;
        }
    }
}

// ---- through the file module ----

struct FileInfo : struct_file_information {
    // Clears the whole structure before setting its size field; the other way round the size would
    // be wiped. The type adds no members of its own, so sizeof(info) in the tests equals the size
    // of the plain structure.
    FileInfo() {
        std::memset(this, 0, sizeof(struct_file_information));
        uStructSize = sizeof(struct_file_information);
    }
};

TEST(PngThroughFiles, InformationReadReportsAlphaAndBackground) {
    FileInfo info;
    WideString rgba(dataPath("png/valid/rgba8.png"));
    ASSERT_EQ(toolkit().readFileInfo(rgba, &info, sizeof(info), 0, nullptr), TK_SUCCESS);
    EXPECT_EQ(info.Format, TK_FMT_PNG);
    EXPECT_EQ(info.BitsPerPixel, 32);
    EXPECT_EQ(info.Flags, uint32_t(TK_INFO_ALPHA));

    WideString background(dataPath("png/valid/rgb8_bkgd.png"));
    // The structure is reused without clearing, so the exact comparison of the flags also shows
    // that the alpha flag of the first file does not linger.
    ASSERT_EQ(toolkit().readFileInfo(background, &info, sizeof(info), 0, nullptr), TK_SUCCESS);
    EXPECT_EQ(info.Flags, uint32_t(TK_INFO_BACKGROUND));
    EXPECT_EQ(info.BackgroundColor, RGB(0x33, 0x66, 0x99));
}

TEST(PngThroughFiles, LoadAtTheFilesOwnDepthKeepsAlpha) {
    tktest::Bitmap bitmap;
    WideString path(dataPath("png/valid/palette8_trns.png"));
    ASSERT_EQ(toolkit().loadFile(path, bitmap.get(), sizeof(struct_TK_Bitmap), 0, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    // The file stores 8-bit indices, but its tRNS alphas need a channel of their own, so the load
    // must not return a palette bitmap. The pixel checked next lies in the block with zero alpha.
    EXPECT_EQ(bitmap->BitsPerPixel, 32);
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(bitmap.get(), 40, 20, &argb));
    EXPECT_EQ(argb >> 24, 0u);
}

TEST(PngThroughFiles, DamagedFilesAreReportedAsDamaged) {
    // A known format with a broken header or image data: not "not a format
    // the toolkit reads", and no picture is left behind.
    FileInfo info;
    WideString header(dataPath("png/malformed/bad_crc_header.png"));
    EXPECT_EQ(toolkit().readFileInfo(header, &info, sizeof(info), 0, nullptr), TK_ERR_FILE_CORRUPT);
    tktest::Bitmap bitmap;
    // One file is broken in its header and the other only in its image data, where the information
    // read still succeeds. The same handle serves both loads and must be empty after each.
    for (const char *name :
         {"png/malformed/bad_crc_header.png", "png/malformed/bad_zlib_stream.png"}) {
        SCOPED_TRACE(name);
        WideString path(dataPath(name));
        EXPECT_EQ(toolkit().loadFile(path, bitmap.get(), sizeof(struct_TK_Bitmap), 0, TK_ORDER_BGR,
                                     nullptr, nullptr),
                  TK_ERR_FILE_CORRUPT);
        EXPECT_FALSE(tk_has_bitmap(bitmap.get()));
    }
}

}  // namespace
