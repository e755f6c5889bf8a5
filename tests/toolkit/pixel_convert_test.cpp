// Conversions between depths and colour orders, and reading rows of every
// layout.
#include "kernel/pixel_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::patternRgb;
using tktest::rgb;
using tktest::rgbAt;

// Target of a conversion: the depth and colour order passed to convertBitmap.
struct Format {
    int32_t bitsPerPixel;
    int32_t order;
};

// Carries no state; it exists so that the suite below can run the same test once for each Format.
class LosslessRoundTrip : public ::testing::TestWithParam<Format> {};

// Through every depth that holds 8 bits per channel and back, each pixel
// stays as it was, whichever fast or general path each step takes.
TEST_P(LosslessRoundTrip, ThereAndBackKeepsEveryPixel) {
    const Format format = GetParam();
    // Starting from both orders makes a 24 or 32-bit target sometimes keep the channel order and
    // sometimes swap it.
    for (int32_t startOrder : {TK_ORDER_BGR, TK_ORDER_RGB}) {
        Bitmap picture;
        tktest::makePattern24(picture.get(), 23, 7, startOrder);
        Bitmap converted;
        // The destination starts as an empty handle, so convertBitmap has to create the picture in
        // the requested depth and order.
        ASSERT_EQ(
            tk::convertBitmap(converted.get(), picture.get(), format.bitsPerPixel, format.order),
            TK_SUCCESS);
        EXPECT_EQ(converted->BitsPerPixel, format.bitsPerPixel);
        EXPECT_EQ(converted->Order, format.order);
        // The intermediate picture is checked on its own. Otherwise two opposite mistakes, such as
        // a swap on the way out and another on the way back, would cancel and pass.
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 23; ++x)
                ASSERT_EQ(rgbAt(converted.handle, x, y), patternRgb(x, y)) << x << "," << y;
        Bitmap back;
        ASSERT_EQ(tk::convertBitmap(back.get(), converted.get(), 24, startOrder), TK_SUCCESS);
        // Compares the 69 bytes of pixels in each row and leaves out any padding after them, whose
        // content is not part of the picture.
        for (int32_t y = 0; y < 7; ++y)
            ASSERT_EQ(std::memcmp(back.row(y), picture.row(y), 23 * 3), 0) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Convert, LosslessRoundTrip,
                         ::testing::Values(Format{24, TK_ORDER_BGR}, Format{24, TK_ORDER_RGB},
                                           Format{32, TK_ORDER_BGR}, Format{32, TK_ORDER_RGB},
                                           Format{48, TK_ORDER_BGR}, Format{64, TK_ORDER_RGB},
                                           // 23 x 7 has at most 161 colours: exact palette.
                                           Format{8, TK_ORDER_BGR}));

TEST(Convert, ReadsEveryLayout) {
    struct Case {
        int32_t bitsPerPixel, order;
        std::vector<uint8_t> pixel;  // the stored bytes of pixel 0
        // Expected tk_get_pixel result as 0xAARRGGBB; the top byte is 0 for layouts that have no
        // alpha.
        uint32_t argb;
    };
    // Multi-byte values are little-endian. 0x00, 0x7C is 0x7C00, whose five high colour bits are
    // full and widen to 0xFF. For 16-bit gray, 0xCD, 0xAB is 0xABCD and its high byte 0xAB is the
    // level; 48 and 64-bit channels drop their low byte in the same way.
    const Case cases[] = {
        {16, TK_ORDER_BGR, {0x00, 0x7C}, 0x00FF0000},  // x1r5g5b5: red
        {16, TK_ORDER_RGB, {0x00, 0x7C}, 0x000000FF},  // blue in the high bits
        {16, TK_ORDER_BGR, {0xE0, 0x03}, 0x0000FF00},
        {16, TK_ORDER_GRAY, {0xCD, 0xAB}, 0x00ABABAB},
        {24, TK_ORDER_BGR, {1, 2, 3}, 0x00030201},
        {24, TK_ORDER_RGB, {1, 2, 3}, 0x00010203},
        {32, TK_ORDER_BGR, {1, 2, 3, 4}, 0x04030201},
        {32, TK_ORDER_RGB, {1, 2, 3, 4}, 0x04010203},
        {48, TK_ORDER_BGR, {0, 1, 0, 2, 0, 3}, 0x00030201},
        {64, TK_ORDER_RGB, {0, 1, 0, 2, 0, 3, 0, 4}, 0x04010203},
    };
    for (const Case &c : cases) {
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(
            tktest::makeBitmap(bitmap.get(), 2, 2, c.bitsPerPixel, c.order, TK_BOTTOM_LEFT));
        // The pixel goes into row 1 of a two-row picture, so a reader that ignores the row number
        // or counts rows from the wrong end misses it.
        std::memcpy(bitmap.row(1), c.pixel.data(), c.pixel.size());
        uint32_t argb = 0;
        ASSERT_TRUE(tk_get_pixel(bitmap.get(), 0, 1, &argb));
        EXPECT_EQ(argb, c.argb) << c.bitsPerPixel << " bits, order " << c.order;
        // Two pixels of four bytes, the full width of the picture, as readRowBGRA writes a whole
        // row.
        std::vector<uint8_t> row(8);
        const tk::MemoryRef memory = bitmap.memory();
        tk::readRowBGRA(bitmap.get(), memory, 1, row.data());
        EXPECT_EQ(row[2], uint8_t(c.argb >> 16));
        // The row reader differs from tk_get_pixel here: a layout without alpha reads as opaque
        // 255, where the single pixel gives 0.
        EXPECT_EQ(row[3],
                  c.bitsPerPixel == 32 || c.bitsPerPixel == 64 ? uint8_t(c.argb >> 24) : 255);
    }
}

TEST(Convert, SixteenBitChannelsSurviveAWideRoundTrip) {
    Bitmap wide;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(wide.get(), 3, 1, 64, TK_ORDER_BGR, TK_TOP_LEFT));
    // Three pixels of four channels. Small values such as 1, 2 and 3 would become 0 if any step
    // went through 8 bits.
    const uint16_t values[12] = {1, 2, 3, 4, 40000, 50000, 60000, 65535, 257, 514, 771, 0};
    std::memcpy(wide.row(0), values, sizeof(values));
    Bitmap rgbWide, back;
    // The way out drops alpha and swaps red with blue; the way back swaps them again, so the
    // colour channels return to their places.
    ASSERT_EQ(tk::convertBitmap(rgbWide.get(), wide.get(), 48, TK_ORDER_RGB), TK_SUCCESS);
    ASSERT_EQ(tk::convertBitmap(back.get(), rgbWide.get(), 64, TK_ORDER_BGR), TK_SUCCESS);
    const auto *out = reinterpret_cast<const uint16_t *>(back.row(0));
    // Each fourth value is alpha. 48 bits can't carry it, so it comes back as fully opaque 65535,
    // whatever it was before.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], i % 4 == 3 ? 65535 : values[i]) << i;
}

TEST(Convert, FewColoursGetAnExactPalette) {
    // Two colours into 1 bit, four into 4 bits: the palettes hold exactly
    // those colours and every pixel keeps its colour.
    const uint32_t colors[4] = {rgb(200, 10, 10), rgb(10, 10, 200), rgb(0, 255, 0),
                                rgb(250, 250, 0)};
    for (int32_t bits : {1, 4}) {
        // One bit can hold two colours, so just the first two are used there; four bits have room
        // for 16 and get four.
        const int used = bits == 1 ? 2 : 4;
        Bitmap picture;
        // Used for its size and format; the loop overwrites each pixel of the pattern.
        tktest::makePattern24(picture.get(), 9, 5);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 9; ++x) {
                const uint32_t c = colors[(x + y) % used];
                picture.row(y)[x * 3] = uint8_t(c);
                picture.row(y)[x * 3 + 1] = uint8_t(c >> 8);
                picture.row(y)[x * 3 + 2] = uint8_t(c >> 16);
            }
        Bitmap reduced;
        ASSERT_EQ(tk::convertBitmap(reduced.get(), picture.get(), bits, TK_ORDER_BGR), TK_SUCCESS);
        // The count must be the number of colours present, not the capacity: 4 and not 16 for the
        // 4-bit picture.
        EXPECT_EQ(reduced->ColorsUsed, uint32_t(used));
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 9; ++x)
                ASSERT_EQ(rgbAt(reduced.handle, x, y), colors[(x + y) % used]) << bits;
    }
}

// Mean absolute difference per channel between two pictures, after both are
// averaged over blocks of block x block pixels: error diffusion trades
// per-pixel error for colour kept over small areas.
double meanError(const struct_TK_Bitmap &a, const struct_TK_Bitmap &b, int32_t block) {
    double total = 0;
    int blocks = 0;
    // Blocks that don't fit whole at the right and bottom are left out. Picture a must hold at
    // least one block, or the final division has no blocks to divide by, and b must be at least as
    // large as a.
    for (int32_t by = 0; by + block <= a.Height; by += block)
        for (int32_t bx = 0; bx + block <= a.Width; bx += block, ++blocks)
            for (int shift : {0, 8, 16}) {
                // Differences are summed with their sign and made absolute after the block is
                // complete. Errors of +4 and -4 in one block cancel, which is what error diffusion
                // aims at; with a block of 1 nothing cancels.
                int difference = 0;
                for (int32_t y = by; y < by + block; ++y)
                    for (int32_t x = bx; x < bx + block; ++x)
                        difference += int((rgbAt(a, x, y) >> shift) & 0xFF) -
                                      int((rgbAt(b, x, y) >> shift) & 0xFF);
                total += std::abs(difference) / double(block * block);
            }
    return total / (3.0 * blocks);
}

TEST(Convert, ManyColoursAreQuantizedWithErrorDiffusion) {
    // A smooth two-dimensional gradient of 4096 colours.
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(picture.get(), 64, 64, 24, TK_ORDER_BGR, TK_BOTTOM_LEFT));
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // No channel wraps: x * 4 ends at 252, and 255 - 126 - 126 leaves 3 at the far corner.
            uint8_t *p = picture.row(y) + x * 3;
            p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 4), p[2] = uint8_t(255 - x * 2 - y * 2);
        }
    // The area limit is tighter than the pixel limit at both depths, so a plain nearest-colour
    // reduction with a steady bias can fail the second even if it passes the first.
    const struct {
        int32_t bits;
        double maxPixelError, maxAreaError;
    } cases[] = {{8, 6.0, 1.0}, {4, 20.0, 8.0}};
    for (const auto &c : cases) {
        Bitmap reduced;
        ASSERT_EQ(tk::convertBitmap(reduced.get(), picture.get(), c.bits, TK_ORDER_BGR),
                  TK_SUCCESS);
        const uint32_t capacity = 1u << c.bits;
        // Most of the palette must be in use: more than 192 of 256 entries, or more than 12 of 16.
        EXPECT_GT(reduced->ColorsUsed, capacity * 3 / 4);
        EXPECT_LE(reduced->ColorsUsed, capacity);
        EXPECT_LT(meanError(reduced.handle, picture.handle, 1), c.maxPixelError) << c.bits;
        EXPECT_LT(meanError(reduced.handle, picture.handle, 4), c.maxAreaError) << c.bits;
    }
    // One bit: black and white, with about as much white as the picture's
    // mean brightness asks for.
    Bitmap mono;
    ASSERT_EQ(tk::convertBitmap(mono.get(), picture.get(), 1, TK_ORDER_BGR), TK_SUCCESS);
    RGBQUAD palette[2];
    // The order of the two entries is part of the check: black first, then white.
    ASSERT_EQ(tk_get_palette(mono.get(), palette, 2), 2u);
    EXPECT_EQ(palette[0].rgbRed, 0);
    EXPECT_EQ(palette[1].rgbRed, 255);
    double white = 0, brightness = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            white += rgbAt(mono.handle, x, y) == 0xFFFFFF;
            const uint32_t c = rgbAt(picture.handle, x, y);
            // The weights add up to 256, so dividing by 256 * 255 scales the brightness of a pixel
            // to the range 0 to 1, the same scale as counting a white pixel as 1.
            brightness += (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29) /
                          (256.0 * 255.0);
        }
    // Over 4096 pixels the tolerance of 0.03 allows about 123 pixels too many or too few.
    EXPECT_NEAR(white / 4096, brightness / 4096, 0.03);
}

TEST(Convert, GrayOrderGivesGrayRamps) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 16, 4);
    Bitmap gray;
    ASSERT_EQ(tk::convertBitmap(gray.get(), picture.get(), 8, TK_ORDER_GRAY), TK_SUCCESS);
    for (int32_t x = 0; x < 16; ++x) {
        const uint32_t c = patternRgb(x, 2);
        // Integer luma with 128 added to round to nearest. White gives (255 * 256 + 128) >> 8 =
        // 255, so the full range is kept.
        const uint32_t level =
            (((c >> 16) & 0xFF) * 77 + ((c >> 8) & 0xFF) * 150 + (c & 0xFF) * 29 + 128) >> 8;
        EXPECT_EQ(gray.row(2)[x], level);
        EXPECT_EQ(rgbAt(gray.handle, x, 2), rgb(level, level, level));
    }
    // Four bits of gray: a 16-level ramp, with the mean level kept.
    Bitmap mid;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mid.get(), 32, 32, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    // A flat level that lies on no step of the 16-level ramp, whose steps are 17 apart: 5 * 17 =
    // 85 and 6 * 17 = 102.
    ASSERT_EQ(tk::fillBitmap(mid.get(), RGB(100, 100, 100)), TK_SUCCESS);
    Bitmap gray4;
    ASSERT_EQ(tk::convertBitmap(gray4.get(), mid.get(), 4, TK_ORDER_GRAY), TK_SUCCESS);
    EXPECT_EQ(gray4->ColorsUsed, 16u);
    double sum = 0;
    std::set<uint32_t> levels;
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 32; ++x) {
            levels.insert(rgbAt(gray4.handle, x, y));
            sum += rgbAt(gray4.handle, x, y) & 0xFF;
        }
    // Diffusion has to mix the two neighbours to keep the mean: about 15 pixels in 17 at 102 and
    // the rest at 85 average to 100.
    EXPECT_NEAR(sum / 1024, 100.0, 1.0);
    // A third level in the set would mean that the error builds up instead of being spread.
    EXPECT_EQ(levels, (std::set<uint32_t>{rgb(85, 85, 85), rgb(102, 102, 102)}));
}

TEST(Convert, InPlaceConversionReplacesTheMemoryAndKeepsTheHandle) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 12, 6);
    // Flag, transparent colour and region are set up before the conversion to show that they
    // outlive the replaced pixel memory.
    picture->Flags |= TK_BITMAP_TRANSPARENT;
    picture->TransparentColor = RGB(4, 5, 6);
    Bitmap mask;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 12, 6, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    mask.row(3)[5] = 255;
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    // Counted after the mask and the region exist, so any change seen later comes from the
    // conversion itself. An equal count means no extra bitmap stays behind.
    const uint32_t live = tk_live_bitmap_count();
    // Source and destination are the same handle, so the old pixels must stay readable until the
    // new ones are complete.
    ASSERT_EQ(tk::convertBitmap(picture.get(), picture.get(), 32, TK_ORDER_RGB), TK_SUCCESS);
    EXPECT_EQ(tk_live_bitmap_count(), live);
    EXPECT_TRUE(tk_region_contains(picture.get(), 5, 3));  // the paint region goes along
    EXPECT_EQ(picture->BitsPerPixel, 32);
    EXPECT_EQ(picture->TransparentColor, RGB(4, 5, 6));
    EXPECT_NE(picture->Flags & TK_BITMAP_TRANSPARENT, 0u);
    EXPECT_EQ(rgbAt(picture.handle, 11, 5), patternRgb(11, 5));
    // Refusals leave the picture as it was.
    EXPECT_EQ(tk::convertBitmap(picture.get(), picture.get(), 24, TK_ORDER_GRAY),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::convertBitmap(picture.get(), picture.get(), 12, TK_ORDER_BGR),
              TK_ERR_INVALID_PARAM);
    // Neither refusal, gray order at 24 bits or a depth of 12, may touch the picture, which still
    // has the 32 bits of the conversion that worked.
    EXPECT_EQ(picture->BitsPerPixel, 32);
}

TEST(Convert, PalettePicturesWidenWithTheirPalette) {
    // RGBQUAD stores blue first, so the first entry is blue 10, green 20, red 30. Neither colour
    // is black or white, so a conversion that ignored the palette would show.
    RGBQUAD palette[2] = {{10, 20, 30, 0}, {200, 100, 50, 0}};
    Bitmap mono;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(mono.get(), 11, 2, 1, TK_ORDER_BGR, TK_BOTTOM_LEFT, palette));
    // Eleven pixels take two bytes, and the low five bits of the second are unused. The width that
    // is not a multiple of 8 tests the end of a row.
    mono.row(0)[0] = 0xA5;
    mono.row(0)[1] = 0x60;
    for (int32_t bits : {4, 8, 24}) {
        Bitmap wide;
        ASSERT_EQ(tk::convertBitmap(wide.get(), mono.get(), bits, TK_ORDER_BGR), TK_SUCCESS);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 11; ++x)
                ASSERT_EQ(rgbAt(wide.handle, x, y), rgbAt(mono.handle, x, y)) << bits;
        // Widening to 4 or 8 bits keeps the two colours and doesn't fill up the larger palette; 24
        // bits has no palette to count.
        if (bits <= 8) {
            EXPECT_EQ(wide->ColorsUsed, 2u);
        }
    }
}

}  // namespace
