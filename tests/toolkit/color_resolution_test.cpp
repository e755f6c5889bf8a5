// Kernel module: changing the number of bits per pixel, in place and into
// another handle, and the flags and arguments refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "kernel/kernel_operations.h"
#include "kernel/pixel_rows.h"
#include "toolkit.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgbAt;

// Converts pictures between depths and measures how far the result strays from the source. Depths
// above 8 bits are held to a largest error per channel, while palette depths are judged by the
// average over small blocks, because diffusion makes single pixels differ on purpose. The
// remaining tests cover a separate destination, gray pictures and refused arguments, after which
// the handle must be unchanged.
constexpr uint32_t kPaletteWithDiffusion = 0x10002;

// Passing the same handle twice converts in place. The value 164 is the handle size the call
// expects: 160 gives TK_ERR_STRUCT_SIZE below. No palette, colour count or progress callback is
// passed, as the refusal test shows that a supplied palette or callback is turned down.
int change(struct_TK_Bitmap *src, struct_TK_Bitmap *dst, int32_t depth,
           uint32_t flags = kPaletteWithDiffusion) {
    return tk::changeColorResolution(src, dst, 164, depth, flags, nullptr, nullptr, 0, nullptr,
                                     nullptr);
}

// Mean of the channels' absolute differences between the averages of
// block x block squares of two pictures: error diffusion trades each
// pixel's error for the right average colour of every small area.
// Two colours (black and white) keep only the gray level: `gray` compares
// that instead of the channels.
double meanBlockError(const struct_TK_Bitmap &a, const struct_TK_Bitmap &b, int32_t block,
                      bool gray) {
    // In gray mode the shift is ignored, so the three channel passes add the same figure three
    // times and the mean stays right.
    const auto value = [gray](uint32_t color, int shift) {
        if (gray) return int(tk::luma(color >> 16, (color >> 8) & 0xFF, color & 0xFF));
        return int((color >> shift) & 0xFF);
    };
    double total = 0;
    int count = 0;
    // Only whole blocks count, and a partial one at the right or bottom edge is left out. The
    // pictures must hold at least one block, or the count is zero at the final division.
    for (int32_t by = 0; by + block <= a.Height; by += block)
        for (int32_t bx = 0; bx + block <= a.Width; bx += block) {
            for (int shift = 0; shift < 24; shift += 8) {
                int difference = 0;
                // Differences are summed with their sign, so +10 on one pixel and -10 on its
                // neighbour cancel out. The absolute value is taken only for the block's total;
                // with a block of 1 this is the plain error per pixel.
                for (int32_t y = by; y < by + block; ++y)
                    for (int32_t x = bx; x < bx + block; ++x)
                        difference += value(rgbAt(a, x, y), shift) - value(rgbAt(b, x, y), shift);
                total += std::abs(difference) / double(block * block);
                ++count;
            }
        }
    return total / count;
}

// A smooth picture: red across, green down, blue constant.
void makeGradient(struct_TK_Bitmap *bitmap) {
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap, 64, 48, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    auto memory = tk::resolve(bitmap);
    for (int32_t y = 0; y < 48; ++y) {
        uint8_t *row = tk::displayRow(bitmap, memory, y);
        for (int32_t x = 0; x < 64; ++x) {
            // BGR order puts blue first. The largest values are 47 * 5 = 235 and 63 * 4 = 252, so
            // neither ramp wraps around in a byte.
            row[x * 3 + 0] = 128;
            row[x * 3 + 1] = uint8_t(y * 5);
            row[x * 3 + 2] = uint8_t(x * 4);
        }
    }
}

// The worst difference in any one channel of any pixel. The loops follow the size of the first
// picture, so the second must be at least as large.
int largestError(const struct_TK_Bitmap &a, const struct_TK_Bitmap &b) {
    int largest = 0;
    for (int32_t y = 0; y < a.Height; ++y)
        for (int32_t x = 0; x < a.Width; ++x) {
            const uint32_t p = rgbAt(a, x, y), q = rgbAt(b, x, y);
            for (int shift = 0; shift < 24; shift += 8)
                largest = std::max(largest,
                                   std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return largest;
}

TEST(ColorResolution, InPlaceToEveryDepthKeepsThePicture) {
    struct Case {
        int32_t depth;
        int32_t order;
        // A value of -1 selects the block comparison instead. At 16 bits, the three low bits lost
        // from a channel can shift it by at most 7, hence that limit; the deeper formats must be
        // exact.
        int largestError;  // per channel, for depths that hold the colours
        int32_t block;     // for the palette depths: the area whose average counts
        double meanError;
    } cases[] = {
        {64, TK_ORDER_BGR, 0, 0, 0}, {48, TK_ORDER_BGR, 0, 0, 0}, {32, TK_ORDER_BGR, 0, 0, 0},
        {24, TK_ORDER_BGR, 0, 0, 0}, {16, TK_ORDER_BGR, 7, 0, 0}, {8, TK_ORDER_BGR, -1, 1, 4},
        {4, TK_ORDER_BGR, -1, 4, 6}, {1, TK_ORDER_BGR, -1, 8, 4},
    };
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeGradient(original.get()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        Bitmap bitmap;
        // Each depth starts from a fresh copy, since the conversion is in place and errors of one
        // depth would otherwise carry over into the next.
        ASSERT_EQ(tk::copyRect(bitmap.get(), original.get(), 164, 0, 0, 64, 48), TK_SUCCESS);
        // The transparency flag and colour are set by hand so that the checks below can tell
        // whether the conversion carries them over.
        bitmap->Flags |= TK_BITMAP_TRANSPARENT;
        bitmap->TransparentColor = 0x00010203;
        ASSERT_EQ(change(bitmap.get(), bitmap.get(), c.depth), TK_SUCCESS);
        EXPECT_EQ(bitmap->BitsPerPixel, c.depth);
        EXPECT_EQ(bitmap->Order, c.order);
        EXPECT_EQ(bitmap->Width, 64);
        EXPECT_TRUE(bitmap->Flags & TK_BITMAP_TRANSPARENT);
        EXPECT_EQ(bitmap->TransparentColor, 0x00010203u);
        // At 1 bit only the gray level is compared, because black and white cannot keep the
        // channels apart.
        if (c.largestError >= 0)
            EXPECT_LE(largestError(bitmap.handle, original.handle), c.largestError);
        else
            EXPECT_LE(meanBlockError(bitmap.handle, original.handle, c.block, c.depth == 1),
                      c.meanError);
    }
}

TEST(ColorResolution, IntoAnotherHandleLeavesTheSource) {
    Bitmap src, dst;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(src.get(), 9, 7, TK_ORDER_RGB));
    ASSERT_EQ(change(src.get(), dst.get(), 32), TK_SUCCESS);
    EXPECT_EQ(src->BitsPerPixel, 24);
    EXPECT_EQ(dst->BitsPerPixel, 32);
    EXPECT_EQ(dst->Order, TK_ORDER_RGB);  // colour pictures keep their channel order
    // The last pixel of the 9 x 7 picture, which a slip in width, height or stride would disturb.
    EXPECT_EQ(rgbAt(dst.handle, 8, 6), tktest::patternRgb(8, 6));
}

TEST(ColorResolution, GrayPicturesStayGray) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), 16, 1, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    // Multiples of 17 from 0 to 255 are exactly the 16 levels that 4 bits can hold, so the
    // reduction must lose nothing: x = 3 gives 51, expected back as 0x333333.
    for (int32_t x = 0; x < 16; ++x) bitmap.row(0)[x] = uint8_t(x * 17);
    ASSERT_EQ(change(bitmap.get(), bitmap.get(), 4), TK_SUCCESS);
    EXPECT_EQ(bitmap->Order, TK_ORDER_GRAY);
    for (int32_t x = 0; x < 16; ++x)
        EXPECT_EQ(rgbAt(bitmap.handle, x, 0), uint32_t(x * 17) * 0x010101u);
    // Starts from the 4-bit result rather than the original, and white must still come out as full
    // white.
    ASSERT_EQ(change(bitmap.get(), bitmap.get(), 16), TK_SUCCESS);
    EXPECT_EQ(bitmap->Order, TK_ORDER_GRAY);
    EXPECT_EQ(rgbAt(bitmap.handle, 15, 0), 0xFFFFFFu);
}

TEST(ColorResolution, RefusalsLeaveThePictureAsItWas) {
    Bitmap bitmap, empty;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 5, 4));
    // A copy of the whole handle, so that the comparison after the refusals notices any field a
    // failed call touched.
    const struct_TK_Bitmap before = bitmap.handle;
    const RGBQUAD palette[2] = {};
    // Reports success each time it is called, so the refusal below comes from passing a callback
    // at all, not from a cancelled conversion.
    const auto progress = [](int32_t, void *) { return int(TK_SUCCESS); };
    struct_TK_Bitmap *b = bitmap.get();
    EXPECT_EQ(change(b, b, 8, 0x2), TK_ERR_INVALID_PARAM);  // no error diffusion
    // Diffusion without the palette flag, the reverse of the call above: a palette depth needs
    // both bits of 0x10002.
    EXPECT_EQ(change(b, b, 4, 0x10000), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(change(b, b, 8, 0x10003), TK_ERR_INVALID_PARAM);  // unknown flag
    EXPECT_EQ(change(b, b, 7), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(change(b, nullptr, 8), TK_ERR_INVALID_PARAM);
    // The destination holds a picture here, so the status concerns the empty source.
    EXPECT_EQ(change(empty.get(), b, 8), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::changeColorResolution(b, b, 160, 8, kPaletteWithDiffusion, nullptr, nullptr, 0,
                                        nullptr, nullptr),
              TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(tk::changeColorResolution(b, b, 164, 8, kPaletteWithDiffusion, palette, nullptr, 2,
                                        nullptr, nullptr),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::changeColorResolution(b, b, 164, 8, kPaletteWithDiffusion, nullptr, nullptr, 0,
                                        progress, nullptr),
              TK_ERR_INVALID_PARAM);
    // Must come before the last call, which succeeds and changes the handle to 32 bits.
    EXPECT_EQ(std::memcmp(&bitmap.handle, &before, sizeof(before)), 0);
    EXPECT_EQ(rgbAt(bitmap.handle, 4, 3), tktest::patternRgb(4, 3));
    // Depths of more than 8 bits need no palette: any known flags do.
    EXPECT_EQ(change(b, b, 32, 0), TK_SUCCESS);
}

}  // namespace
