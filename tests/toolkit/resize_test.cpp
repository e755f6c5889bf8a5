// Kernel module: the resize, and the scaling every paint shares with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "kernel/kernel_operations.h"
#include "kernel/pixel_rows.h"
#include "kernel/scale.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

// Checks the in-place resize by building pictures, resizing them and reading pixels back. A Shape
// gives the depth, channel order and row direction that makeShape turns into a patterned picture;
// several tests run over the kShapes table. Expected values come from a second, unresized picture,
// from averages worked out by hand, from a slow floating-point filter written here, or from
// scaling the same picture into plain rows. Since the resize replaces the picture it is given, a
// test that needs the old pixels must keep its own copy.
struct Shape {
    int32_t bitsPerPixel;
    int32_t order;
    int32_t view;
};

// Six entries run top-down and six bottom-up, so a scaler that confused stored row order with
// picture row order would fail here. The 8, 16, 24 and 32 bit depths appear under two orders each.
const Shape kShapes[] = {
    {1, TK_ORDER_BGR, TK_TOP_LEFT},     {4, TK_ORDER_BGR, TK_BOTTOM_LEFT},
    {8, TK_ORDER_GRAY, TK_TOP_LEFT},    {8, TK_ORDER_RGB, TK_BOTTOM_LEFT},
    {16, TK_ORDER_BGR, TK_TOP_LEFT},    {16, TK_ORDER_GRAY, TK_BOTTOM_LEFT},
    {24, TK_ORDER_BGR, TK_BOTTOM_LEFT}, {24, TK_ORDER_RGB, TK_TOP_LEFT},
    {32, TK_ORDER_BGR, TK_TOP_LEFT},    {32, TK_ORDER_RGB, TK_BOTTOM_LEFT},
    {48, TK_ORDER_BGR, TK_TOP_LEFT},    {64, TK_ORDER_RGB, TK_BOTTOM_LEFT},
};

// A picture of the shape whose pixels are distinct where the depth allows:
// palette pictures get a palette of their own.
void makeShape(Bitmap &bitmap, const Shape &shape, int32_t width, int32_t height) {
    std::vector<RGBQUAD> palette;
    if (shape.bitsPerPixel <= 8) {
        // A palette has 2, 16 or 256 entries. Blue and red may wrap past 255, but green is 255 - i
        // and so differs for each index, which keeps the entries distinct: entry 1 is blue 7,
        // green 254, red 4.
        for (uint32_t i = 0; i < (1u << shape.bitsPerPixel); ++i)
            palette.push_back(RGBQUAD{BYTE(i * 7), BYTE(255 - i), BYTE(i * 3 + 1), 0});
    }
    // An ASSERT leaves only the function it stands in, so a failure here ends makeShape but not
    // its caller. Callers therefore wrap makeShape in ASSERT_NO_FATAL_FAILURE as well.
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), width, height, shape.bitsPerPixel,
                                               shape.order, shape.view,
                                               palette.empty() ? nullptr : palette.data()));
    tk::MemoryRef memory = bitmap.memory();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bitmap.row(y);
        for (int32_t x = 0; x < width; ++x) {
            if (shape.bitsPerPixel <= 8) {
                // The modulo keeps the index within the palette: at 4 bits, pixel (4, 2) gives 12
                // + 10 = 22, stored as index 6.
                tk::putIndex(row, x, shape.bitsPerPixel,
                             uint32_t(x * 3 + y * 5) % (1u << shape.bitsPerPixel));
                continue;
            }
            const uint32_t c = tktest::patternRgb(x, y);
            // The pattern colour is 0xRRGGBB, so its low byte is blue and goes first. Alpha
            // changes with x and y, and wraps from x = 7 on, where 280 becomes 24; it lets a
            // 32-bit comparison notice a lost or shifted alpha.
            const uint8_t bgra[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16),
                                     uint8_t(x * 40 + y)};
            tk::writeSpanBGRA(row, shape.bitsPerPixel, shape.order, x, 1, bgra);
        }
    }
    (void)memory;
}

// Nearest resizing moves stored pixels: the pixel under each new pixel's
// centre, index or colour, at every depth.
TEST(Resize, NearestMovesThePixelUnderEachCentreAtEveryDepth) {
    for (const Shape &shape : kShapes) {
        SCOPED_TRACE(::testing::Message() << shape.bitsPerPixel << " bits, order " << shape.order);
        Bitmap source, resized;
        // Both pictures are filled alike; only the second is resized, so the first still holds the
        // pixels to expect.
        ASSERT_NO_FATAL_FAILURE(makeShape(source, shape, 7, 5));
        ASSERT_NO_FATAL_FAILURE(makeShape(resized, shape, 7, 5));
        ASSERT_EQ(tk::resizeBitmap(resized.get(), 11, 3, tk::TK_RESIZE_NEAREST), TK_SUCCESS);
        EXPECT_EQ(resized->Width, 11);
        EXPECT_EQ(resized->Height, 3);
        EXPECT_EQ(resized->BitsPerPixel, shape.bitsPerPixel);
        EXPECT_EQ(resized->Order, shape.order);
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 11; ++x) {
                // The centre of new pixel x lies at (x + 1/2) * 7 / 11 in the source, which is (2x
                // + 1) * 7 / 22 in whole numbers. For x = 5 that is 77 / 22 = 3.5, so column 3;
                // for the last, x = 10, it is 147 / 22, so column 6, still inside the picture.
                const int32_t sx = (2 * x + 1) * 7 / 22, sy = (2 * y + 1) * 5 / 6;
                uint32_t want = 0, got = 0;
                ASSERT_TRUE(tk_get_pixel(source.get(), sx, sy, &want));
                ASSERT_TRUE(tk_get_pixel(resized.get(), x, y, &got));
                ASSERT_EQ(got, want) << x << "," << y;
            }
        }
    }
}

// Resampling and bicubic filtering keep depth and order; a picture of one
// colour keeps its colour (palette pictures keep their palette).
TEST(Resize, EveryModeKeepsDepthOrderAndAPlainColour) {
    const uint32_t modes[] = {tk::TK_RESIZE_NEAREST, tk::TK_RESIZE_RESAMPLE, tk::TK_RESIZE_BICUBIC};
    for (const Shape &shape : kShapes) {
        for (uint32_t mode : modes) {
            SCOPED_TRACE(::testing::Message() << shape.bitsPerPixel << " bits, order "
                                              << shape.order << ", mode " << mode);
            // From 9x6, the first size shrinks both ways and the second grows both ways.
            for (const auto &[width, height] : {std::pair{3, 2}, std::pair{40, 25}}) {
                Bitmap picture;
                ASSERT_NO_FATAL_FAILURE(makeShape(picture, shape, 9, 6));
                // White stays white at every depth, gray included.
                ASSERT_EQ(tk::fillBitmap(picture.get(), RGB(255, 255, 255)), TK_SUCCESS);
                // The palettes of makeShape hold no pure white: green is 255 only in entry 0,
                // whose blue is 0. The colour the fill really left is therefore read back and used
                // as the expected one, instead of a fixed 0xFFFFFF.
                const uint32_t white = rgbAt(picture.handle, 0, 0);
                std::vector<RGBQUAD> before(256), after(256);
                // The count limits the later memcmp to entries the call reported; with a count of
                // 0 nothing is compared and the check passes.
                const uint32_t entries = tk_get_palette(picture.get(), before.data(), 256);
                ASSERT_EQ(tk::resizeBitmap(picture.get(), width, height, mode), TK_SUCCESS);
                EXPECT_EQ(picture->Width, width);
                EXPECT_EQ(picture->BitsPerPixel, shape.bitsPerPixel);
                EXPECT_EQ(picture->Order, shape.order);
                EXPECT_EQ(tk_get_palette(picture.get(), after.data(), 256), entries);
                EXPECT_EQ(0, std::memcmp(before.data(), after.data(), entries * sizeof(RGBQUAD)));
                for (int32_t y = 0; y < height; ++y)
                    for (int32_t x = 0; x < width; ++x)
                        ASSERT_EQ(rgbAt(picture.handle, x, y), white) << x << "," << y;
            }
        }
    }
}

TEST(Resize, ResampleAveragesWhenShrinkingAndInterpolatesWhenGrowing) {
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(picture.get(), 4, 2, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    // Halving both sides makes each new pixel the mean of a 2x2 block: (0 + 40 + 20 + 60) / 4 = 30
    // and (100 + 100 + 200 + 0) / 4 = 100.
    const uint8_t grays[2][4] = {{0, 40, 100, 100}, {20, 60, 200, 0}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) std::memset(picture.row(y) + x * 3, grays[y][x], 3);
    ASSERT_EQ(tk::resizeBitmap(picture.get(), 2, 1, tk::TK_RESIZE_RESAMPLE), TK_SUCCESS);
    EXPECT_EQ(rgbAt(picture.handle, 0, 0), rgb(30, 30, 30));
    EXPECT_EQ(rgbAt(picture.handle, 1, 0), rgb(100, 100, 100));

    // This grows the 2x1 result of the step above, not the first picture, so the order of the two
    // resizes matters. The new centres fall at -1/4, 1/4, 3/4 and 5/4 between the two pixels; the
    // outer two are held at the ends, and 47.5 and 82.5 round up.
    ASSERT_EQ(tk::resizeBitmap(picture.get(), 4, 1, tk::TK_RESIZE_RESAMPLE), TK_SUCCESS);
    const uint32_t grown[] = {30, 48, 83, 100};  // 30 + 70 * (0, 1/4, 3/4, 1), edges held
    for (int32_t x = 0; x < 4; ++x)
        EXPECT_EQ(rgbAt(picture.handle, x, 0), rgb(grown[x], grown[x], grown[x])) << x;
}

TEST(Resize, KeepsTheAlphaChannelAndTheHandlesOwnFields) {
    Bitmap picture, mask;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(picture.get(), 2, 1, 32, TK_ORDER_BGR, TK_TOP_LEFT));
    // Bytes run blue, green, red, alpha. The first pixel has alpha 0, so a mean weighted by alpha
    // would ignore its colour and give red 70, green 60, blue 50; the plain mean expected below
    // tells the two apart.
    const uint8_t pixels[8] = {10, 20, 30, 0, 50, 60, 70, 200};
    std::memcpy(picture.row(0), pixels, 8);
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 2, 1, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    std::memset(mask.row(0), 255, 2);
    // The region is set up only so that the last check can show the resize drops it, while the
    // transparency flag, transparent colour and resolution stay.
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    picture->Flags |= TK_BITMAP_TRANSPARENT;
    picture->TransparentColor = RGB(1, 2, 3);
    picture->XResolution = 300;

    ASSERT_EQ(tk::resizeBitmap(picture.get(), 1, 1, tk::TK_RESIZE_RESAMPLE), TK_SUCCESS);
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(picture.get(), 0, 0, &argb));
    EXPECT_EQ(argb, 0x6432281Eu);  // alpha 100; red 50, green 40, blue 30, averaged alike
    EXPECT_TRUE(picture->Flags & TK_BITMAP_TRANSPARENT);
    EXPECT_EQ(picture->TransparentColor, RGB(1, 2, 3));
    EXPECT_EQ(picture->XResolution, 300);
    EXPECT_FALSE(tk_has_region(picture.get()));
}

TEST(Resize, RefusesBadSizesModesAndHandlesAndKeepsThePicture) {
    struct Case {
        int32_t width, height;
        uint32_t mode;
        int expected;
    };
    // The rows cover sizes of zero or less, then unsupported modes, then sizes too large. Mode
    // 0x10002 has 2 in its low 16 bits, so cutting the mode to 16 bits would wrongly accept it. A
    // 70000x5 picture needs only about 1 MB at 24 bits, yet is refused with the memory code too.
    const Case cases[] = {
        {0, 5, 0, TK_ERR_INVALID_PARAM},  {5, 0, 2, TK_ERR_INVALID_PARAM},
        {-3, 5, 4, TK_ERR_INVALID_PARAM}, {5, 5, 1, TK_ERR_INVALID_PARAM},
        {5, 5, 3, TK_ERR_INVALID_PARAM},  {5, 5, 0x10002, TK_ERR_INVALID_PARAM},
        {70000, 5, 0, TK_ERR_NO_MEMORY},  {20000, 20000, 2, TK_ERR_NO_MEMORY},
    };
    for (const Case &c : cases) {
        Bitmap picture;
        tktest::makePattern24(picture.get(), 6, 4);
        // The last pixel of the 6x4 picture is watched, since a changed size or replaced pixels
        // would show there.
        const uint32_t corner = rgbAt(picture.handle, 5, 3);
        EXPECT_EQ(tk::resizeBitmap(picture.get(), c.width, c.height, c.mode), c.expected)
            << c.width << "x" << c.height << " mode " << c.mode;
        EXPECT_EQ(picture->Width, 6);
        EXPECT_EQ(rgbAt(picture.handle, 5, 3), corner);
    }
    Bitmap empty;
    EXPECT_EQ(tk::resizeBitmap(empty.get(), 5, 5, 0), TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::resizeBitmap(nullptr, 5, 5, 0), TK_ERR_INVALID_PARAM);
}

// Plain versions of the convolving filters: the cubic convolution kernel
// (a = -0.5) and Lanczos of three lobes, widened by the shrink factor, over
// the source pixels inside the picture, normalised.
double cubicKernel(double x) {
    x = std::fabs(x);
    // The two pieces meet at 0 for x = 1. Halfway between pixels the weights are 0.5625 at
    // distance 0.5 and -0.0625 at 1.5, which sum to 1 over the four neighbours.
    if (x < 1) return 1.5 * x * x * x - 2.5 * x * x + 1;
    if (x < 2) return -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2;
    return 0.0;
}

double lanczosKernel(double x) {
    const double pi = std::acos(-1.0);
    x = std::fabs(x);
    // The formula below would divide 0 by 0 here; 1 is its limit.
    if (x == 0) return 1;
    if (x >= 3) return 0;
    return 3 * std::sin(pi * x) * std::sin(pi * x / 3) / (pi * pi * x * x);
}

std::vector<std::pair<int, double>> filterTaps(double (*kernel)(double), int d, int sourceLength,
                                               int destLength) {
    const double scale = double(sourceLength) / destLength;
    // When shrinking, the kernel is stretched so that it covers the source pixels that merge; when
    // growing it keeps its own width. From 40 to 9, scale is 4.44 and the centre for d = 0 is
    // 2.22, so the cubic reaches 8.89 pixels and takes sources 0 to 10.
    const double widen = std::max(1.0, scale);
    const double centre = (d + 0.5) * scale;
    std::vector<std::pair<int, double>> taps;
    double total = 0;
    for (int i = 0; i < sourceLength; ++i) {
        const double w = kernel((i + 0.5 - centre) / widen);
        if (w != 0) taps.emplace_back(i, w), total += w;
    }
    // Near an edge part of the kernel falls outside the picture and those taps are missing.
    // Dividing by the total brings the weights back to a sum of 1, so brightness is kept there.
    for (auto &tap : taps) tap.second /= total;
    return taps;
}

TEST(Resize, ConvolvingFiltersMatchAPlainImplementation) {
    const std::pair<uint32_t, double (*)(double)> modes[] = {
        {tk::TK_RESIZE_BICUBIC, cubicKernel}, {tk::TK_RESIZE_LANCZOS, lanczosKernel}};
    // The pairs are source and new size: growing, shrinking, width shrinking while height grows,
    // and an unchanged width with growing height.
    const std::pair<int, int> sizes[][2] = {
        {{9, 7}, {20, 15}}, {{40, 30}, {9, 7}}, {{33, 5}, {8, 17}}, {{16, 16}, {16, 40}}};
    for (const auto &[mode, kernel] : modes) {
        // Seeding inside the mode loop gives both filters the same pictures and makes a failure
        // repeatable.
        std::mt19937 random(99);
        for (const auto &size : sizes) {
            const int sw = size[0].first, sh = size[0].second;
            const int dw = size[1].first, dh = size[1].second;
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << sw << "x" << sh
                                              << " to " << dw << "x" << dh);
            Bitmap picture;
            ASSERT_NO_FATAL_FAILURE(
                tktest::makeBitmap(picture.get(), sw, sh, 24, TK_ORDER_BGR, TK_TOP_LEFT));
            std::vector<uint8_t> values(size_t(sw) * size_t(sh) * 3);
            for (uint8_t &v : values) v = uint8_t(random());
            for (int y = 0; y < sh; ++y)
                std::memcpy(picture.row(y), values.data() + size_t(y) * size_t(sw) * 3,
                            size_t(sw) * 3);
            ASSERT_EQ(tk::resizeBitmap(picture.get(), dw, dh, mode), TK_SUCCESS);
            int mismatches = 0;
            for (int y = 0; y < dh; ++y) {
                const auto ys = filterTaps(kernel, y, sh, dh);
                for (int x = 0; x < dw; ++x) {
                    const auto xs = filterTaps(kernel, x, sw, dw);
                    for (int c = 0; c < 3; ++c) {
                        double sum = 0;
                        for (const auto &[sy, wy] : ys)
                            for (const auto &[sx, wx] : xs)
                                sum +=
                                    wy * wx *
                                    values[(size_t(sy) * size_t(sw) + size_t(sx)) * 3 + size_t(c)];
                        // Negative kernel weights can push the sum below 0 or above 255, so it is
                        // clamped after rounding.
                        const int want = int(std::clamp(std::lround(sum), 0L, 255L));
                        const int got = picture.row(y)[x * 3 + c];
                        // A difference of 1 is allowed because this reference rounds only once, at
                        // the end. The counter moves only on a larger difference, and just the
                        // first three per size are reported.
                        if (std::abs(got - want) > 1 && mismatches++ < 3)
                            ADD_FAILURE() << x << "," << y << " channel " << c << " got " << got
                                          << " want " << want;
                    }
                }
            }
        }
    }
}

// The resize and a scaled paint into rows use one scaler: the same pixels
// in every mode, for a 32-bit picture with alpha and a 24-bit one.
TEST(Resize, AgreesWithScalingIntoRows) {
    const std::pair<uint32_t, tk::ScaleMode> modes[] = {
        {tk::TK_RESIZE_NEAREST, tk::ScaleMode::Nearest},
        {tk::TK_RESIZE_RESAMPLE, tk::ScaleMode::Resample},
        {tk::TK_RESIZE_BICUBIC, tk::ScaleMode::Bicubic},
        {tk::TK_RESIZE_LANCZOS, tk::ScaleMode::Lanczos}};
    for (int32_t bits : {24, 32}) {
        for (const auto &[resizeMode, scaleMode] : modes) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, mode " << resizeMode);
            Bitmap original, resized;
            ASSERT_NO_FATAL_FAILURE(
                makeShape(original, {bits, TK_ORDER_BGR, TK_BOTTOM_LEFT}, 23, 17));
            ASSERT_NO_FATAL_FAILURE(
                makeShape(resized, {bits, TK_ORDER_BGR, TK_BOTTOM_LEFT}, 23, 17));
            // Width shrinks from 23 to 10 while height grows from 17 to 31, so one run exercises
            // both directions.
            ASSERT_EQ(tk::resizeBitmap(resized.get(), 10, 31, resizeMode), TK_SUCCESS);
            std::vector<uint8_t> rows(10 * 31 * 4, 0);
            // Each target row takes 10 pixels of 4 bytes, hence 40; the buffer is read top row
            // first, although the source picture is stored bottom-up.
            const tk::PixelRows target{rows.data(), 40, 10, 31, 32};
            ASSERT_EQ(
                tk::scaleIntoRows(original.get(), nullptr, target, RECT{0, 0, 10, 31}, scaleMode),
                TK_SUCCESS);
            for (int32_t y = 0; y < 31; ++y) {
                for (int32_t x = 0; x < 10; ++x) {
                    uint32_t argb = 0;
                    ASSERT_TRUE(tk_get_pixel(resized.get(), x, y, &argb));
                    const uint8_t *p = rows.data() + (y * 10 + x) * 4;
                    // A 24-bit picture has no alpha, and the top byte read from it is expected to
                    // be 0, so the fourth byte of the target is left out of the comparison.
                    const uint32_t alpha = bits == 32 ? p[3] : 0;
                    ASSERT_EQ(argb,
                              (alpha << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0])
                        << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
