// Display module: paint regions made of the pixels of one colour, and the
// painting over of a colour they serve (region, fill, free).
#include <gtest/gtest.h>

#include "display/display_operations.h"
#include "kernel/kernel_operations.h"
#include "platform.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgbAt;

constexpr COLORREF kRed = RGB(255, 0, 0);

// Pixels (x + y) % 3 == 0 hold red; the others the pattern, which is never red.
bool isRedPixel(int32_t x, int32_t y) { return (x + y) % 3 == 0; }

struct ColorCase {
    int32_t bitsPerPixel;
    int32_t order;
    int32_t view;
};

class RegionFromColor : public ::testing::TestWithParam<ColorCase> {};

TEST_P(RegionFromColor, HoldsExactlyThePixelsOfTheColour) {
    const ColorCase c = GetParam();
    const int32_t width = 7, height = 5;
    Bitmap picture;
    RGBQUAD palette[256] = {};
    palette[1] = RGBQUAD{0, 0, 255, 0};  // red, twice: every index of the colour counts
    palette[2] = RGBQUAD{0, 0, 255, 0};
    palette[3] = RGBQUAD{0, 255, 0, 0};
    palette[4] = RGBQUAD{255, 255, 255, 0};  // the fill's colour
    ASSERT_EQ(tk::createBitmap(picture.get(), 164, 1, width, height, c.bitsPerPixel, c.order,
                               c.bitsPerPixel == 8 ? palette : nullptr, c.view, nullptr, 0),
              TK_SUCCESS);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t *p = picture.row(y);
            const bool red = isRedPixel(x, y);
            if (c.bitsPerPixel == 8) {
                p[x] = red ? uint8_t(1 + (x & 1)) : 3;
                continue;
            }
            const size_t step = size_t(c.bitsPerPixel) / 8;
            uint8_t *q = p + size_t(x) * step;
            const uint32_t other = tktest::patternRgb(x, y) | 0x000100;  // never pure red
            const uint32_t color = red ? 0xFF0000u : other;
            const bool rgbOrder = c.order == TK_ORDER_RGB;
            q[0] = uint8_t(rgbOrder ? color >> 16 : color);
            q[1] = uint8_t(color >> 8);
            q[2] = uint8_t(rgbOrder ? color : color >> 16);
            if (step == 4) q[3] = uint8_t(x * 40);  // alpha plays no part
        }

    ASSERT_EQ(tk::regionFromColor(picture.get(), nullptr, kRed, 1), TK_SUCCESS);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            EXPECT_EQ(tk_region_contains(picture.get(), x, y), isRedPixel(x, y)) << x << "," << y;

    // Painting the colour over: only its pixels change.
    const uint32_t before = rgbAt(picture.handle, 1, 0);
    ASSERT_EQ(tk::fillBitmap(picture.get(), RGB(255, 255, 255)), TK_SUCCESS);
    ASSERT_EQ(tk::freeRegion(picture.get()), TK_SUCCESS);
    EXPECT_EQ(rgbAt(picture.handle, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(picture.handle, 1, 0), before);
    EXPECT_FALSE(tk_has_region(picture.get()));
}

INSTANTIATE_TEST_SUITE_P(Depths, RegionFromColor,
                         ::testing::Values(ColorCase{24, TK_ORDER_BGR, TK_TOP_LEFT},
                                           ColorCase{24, TK_ORDER_RGB, TK_BOTTOM_LEFT},
                                           ColorCase{32, TK_ORDER_BGR, TK_BOTTOM_LEFT},
                                           ColorCase{8, TK_ORDER_BGR, TK_TOP_LEFT}));

TEST(RegionFromColorArguments, RefusalsLeaveTheEarlierRegion) {
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(picture.get(), 4, 4));
    const COLORREF corner = RGB(0, 7, 100);  // patternRgb(0, 0)
    ASSERT_EQ(tk::regionFromColor(picture.get(), nullptr, corner, 1), TK_SUCCESS);
    EXPECT_TRUE(tk_region_contains(picture.get(), 0, 0));
    EXPECT_EQ(tk::regionFromColor(picture.get(), nullptr, kRed, 2), TK_ERR_INVALID_PARAM);
    EXPECT_TRUE(tk_region_contains(picture.get(), 0, 0));
    // A colour no pixel has makes an empty region, and a fill through it
    // changes nothing.
    ASSERT_EQ(tk::regionFromColor(picture.get(), nullptr, kRed, 1), TK_SUCCESS);
    EXPECT_TRUE(tk_has_region(picture.get()));
    ASSERT_EQ(tk::fillBitmap(picture.get(), RGB(255, 255, 255)), TK_SUCCESS);
    EXPECT_EQ(rgbAt(picture.handle, 0, 0), tktest::patternRgb(0, 0));

    Bitmap empty;
    EXPECT_EQ(tk::regionFromColor(empty.get(), nullptr, kRed, 1), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::regionFromColor(nullptr, nullptr, kRed, 1), TK_ERR_INVALID_PARAM);
}

}  // namespace
