// Display and effects modules: the paints, read back from memory DCs.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "display/display_operations.h"
#include "effects/effects_operations.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "kernel/pixel_rows.h"
#include "memory_canvas.h"
#include "toolkit_test_util.h"

namespace {

using testsupport::MemoryCanvas;
using testsupport::rgbOf;
using tktest::Bitmap;
using tktest::rgb;

constexpr COLORREF kFill = RGB(1, 2, 3);
// The same colour as kFill in the 0xRRGGBB form that rgbOf and patternRgb use; a COLORREF holds
// red in its low byte instead. The tests take a canvas pixel of this value as unpainted, so a test
// picture must not contain it where paint is expected.
constexpr uint32_t kFillRgb = 0x010203;

// Puts the display mode back after a test changes it.
class DisplayModeScope {
public:
    // saved_ is initialised before the body runs, so it holds the word from before the change. The
    // mask has every bit set, which replaces the whole word and leaves no flag of an earlier mode.
    explicit DisplayModeScope(uint32_t word) : saved_(tk::getDisplayMode()) {
        tk::setDisplayMode(0xFFFFFFFFu, word);
    }
    // Runs also when a failed ASSERT returns from the test early, so one failure does not change
    // the scaling of later tests. Nested scopes unwind in reverse order.
    ~DisplayModeScope() { tk::setDisplayMode(0xFFFFFFFFu, saved_); }

private:
    uint32_t saved_;
};

// The clips come last here so that they can be left out, while paintBitmap takes each clip right
// after its rectangle. A null source stands for the whole picture.
int plainPaint(HDC dc, Bitmap &picture, const RECT *source, const RECT *dest,
               const RECT *destClip = nullptr, const RECT *sourceClip = nullptr) {
    return tk::paintBitmap(dc, picture.get(), source, sourceClip, dest, destClip, SRCCOPY);
}

// A checkerboard of 1-pixel black and white squares.
void makeChecker(Bitmap &picture, int32_t width, int32_t height) {
    // A fatal failure leaves only this helper, not the test that called it, so callers wrap
    // makeChecker in ASSERT_NO_FATAL_FAILURE as well.
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(picture.get(), width, height, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    // Pixel (0, 0) is black, and a pixel is white where x + y is odd. The three channels are
    // equal, so their order does not matter.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            std::memset(picture.row(y) + x * 3, (x + y) % 2 ? 255 : 0, 3);
}

TEST(Paint, OneToOneAtEveryDepthShowsThePicturesColours) {
    // Each pair is a depth in bits and a channel order. 16 bits appears twice because the order
    // decides between colour and gray.
    const int32_t shapes[][2] = {{1, TK_ORDER_BGR},  {4, TK_ORDER_BGR},   {8, TK_ORDER_GRAY},
                                 {16, TK_ORDER_BGR}, {16, TK_ORDER_GRAY}, {24, TK_ORDER_RGB},
                                 {32, TK_ORDER_BGR}, {48, TK_ORDER_BGR},  {64, TK_ORDER_RGB}};
    for (const auto &shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape[0] << " bits, order " << shape[1]);
        Bitmap source, picture;
        tktest::makePattern24(source.get(), 5, 4);
        // The picture is stored bottom row first, so the paint has to turn the rows to show them
        // upright.
        ASSERT_NO_FATAL_FAILURE(
            tktest::makeBitmap(picture.get(), 5, 4, shape[0], shape[1], TK_BOTTOM_LEFT));
        // The copy converts the 24-bit pattern to the depth and order of the destination. What is
        // lost there is lost before the paint, which is why the pixels below are compared with
        // picture and not with source.
        ASSERT_EQ(tk::bitmapCopy(picture.get(), source.get()), TK_SUCCESS);
        MemoryCanvas canvas(8, 7);
        // Right and bottom are exclusive: 7 - 2 = 5 columns and 5 - 1 = 4 rows, the size of the
        // picture, so nothing is scaled. Unpainted margins stay on all four sides to show a paint
        // that strays.
        const RECT dest{2, 1, 7, 5};
        ASSERT_EQ(plainPaint(canvas.dc(), picture, nullptr, &dest), TK_SUCCESS);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool inside = x >= 2 && x < 7 && y >= 1 && y < 5;
                ASSERT_EQ(rgbOf(canvas.at(x, y)),
                          inside ? tktest::rgbAt(picture.handle, x - 2, y - 1) : kFillRgb)
                    << x << "," << y;
            }
    }
}

TEST(Paint, IntoTheScreenAndAWindow) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 3, 2);
    // A 3 x 2 rectangle at (10, 20), so the canvas point (12, 21) shows picture pixel (2, 1). An
    // offset lost on the way to the device would show at once.
    const RECT dest{10, 20, 13, 22};
    HDC screen = GetDC(nullptr);
    ASSERT_EQ(plainPaint(screen, picture, nullptr, &dest), TK_SUCCESS);
    EXPECT_EQ(rgbOf(GetPixel(screen, 12, 21)), tktest::patternRgb(2, 1));
    ReleaseDC(nullptr, screen);

    // The rectangle ends at (13, 22) and so fits into the 16 x 24 asked for. The u"" literal has
    // 16-bit units whatever the width of wchar_t, hence the cast.
    HWND window = CreateClientWindow(16, 24, reinterpret_cast<LPCWSTR>(u"paint"));
    ASSERT_NE(window, nullptr);
    HDC client = GetDC(window);
    ASSERT_EQ(plainPaint(client, picture, nullptr, &dest), TK_SUCCESS);
    EXPECT_EQ(rgbOf(GetPixel(client, 10, 20)), tktest::patternRgb(0, 0));
    EXPECT_EQ(rgbOf(GetPixel(client, 12, 21)), tktest::patternRgb(2, 1));
    ReleaseDC(window, client);
    DestroyWindow(window);
}

TEST(Paint, TheDisplayModeChoosesTheScaling) {
    Bitmap checker;
    ASSERT_NO_FATAL_FAILURE(makeChecker(checker, 8, 8));
    // Half the picture's size each way, so one canvas pixel stands for a 2 x 2 block of the
    // checkerboard, which always holds two black and two white squares.
    const RECT half{0, 0, 4, 4};
    {
        // Nearest keeps black and white; it picks every other pixel.
        DisplayModeScope mode(TK_DISPLAY_FAST);
        MemoryCanvas canvas(4, 4);
        ASSERT_EQ(plainPaint(canvas.dc(), checker, nullptr, &half), TK_SUCCESS);
        // Which of the two colours is picked is left open; a gray would mean that pixels were
        // averaged.
        for (uint32_t c : canvas.rgbRows()) EXPECT_TRUE(c == 0 || c == 0xFFFFFF) << std::hex << c;
    }
    {
        // Resampling averages each 2 x 2 block to gray.
        DisplayModeScope mode(TK_DISPLAY_RESAMPLE | TK_DISPLAY_FAST);
        // Both flags are set on purpose: the gray result shows that resampling wins over the fast
        // mode.
        MemoryCanvas canvas(4, 4);
        ASSERT_EQ(plainPaint(canvas.dc(), checker, nullptr, &half), TK_SUCCESS);
        // Two black and two white pixels average to 510 / 4 = 127.5, which rounds up to 128, or
        // 0x80.
        for (uint32_t c : canvas.rgbRows()) EXPECT_EQ(c, 0x808080u);
    }
    {
        // Bicubic goes before resample. Growing a step, linear interpolation
        // stays between the two levels; the cubic's lobes overshoot on both
        // sides of the edge.
        Bitmap step;
        ASSERT_NO_FATAL_FAILURE(
            tktest::makeBitmap(step.get(), 4, 1, 24, TK_ORDER_BGR, TK_TOP_LEFT));
        // The levels keep clear of 0 and 255, so an overshoot on either side is not cut off by the
        // range of a byte.
        const uint8_t levels[4] = {50, 50, 150, 150};
        for (int x = 0; x < 4; ++x) std::memset(step.row(0) + x * 3, levels[x], 3);
        const RECT wide{0, 0, 16, 1};
        MemoryCanvas linear(16, 1), cubic(16, 1);
        {
            DisplayModeScope mode(TK_DISPLAY_RESAMPLE);
            ASSERT_EQ(plainPaint(linear.dc(), step, nullptr, &wide), TK_SUCCESS);
        }
        {
            DisplayModeScope mode(TK_DISPLAY_BICUBIC | TK_DISPLAY_RESAMPLE);
            ASSERT_EQ(plainPaint(cubic.dc(), step, nullptr, &wide), TK_SUCCESS);
        }
        // The extremes start at the wrong ends, so the first pixel read replaces both.
        int linearLow = 255, linearHigh = 0, cubicLow = 255, cubicHigh = 0;
        for (int x = 0; x < 16; ++x) {
            // Red alone is enough: memset gave the three channels of each pixel the same level.
            linearLow = std::min<int>(linearLow, GetRValue(linear.at(x, 0)));
            linearHigh = std::max<int>(linearHigh, GetRValue(linear.at(x, 0)));
            cubicLow = std::min<int>(cubicLow, GetRValue(cubic.at(x, 0)));
            cubicHigh = std::max<int>(cubicHigh, GetRValue(cubic.at(x, 0)));
        }
        // A linear mix of 50 and 150 cannot leave that range, and the flat ends of the row reach
        // both levels exactly.
        EXPECT_EQ(linearLow, 50);
        EXPECT_EQ(linearHigh, 150);
        EXPECT_LT(cubicLow, 50);
        EXPECT_GT(cubicHigh, 150);
    }
}

// The paints given a mode paint as the plain, region and effect paints do
// with the word set to it, and neither read nor change the word.
TEST(Paint, ThePaintsGivenAModeIgnoreAndKeepTheWord) {
    // Nine squares onto four pixels is a ratio of 2.25, so samples fall unevenly on the squares
    // and a paint in the wrong mode has little chance of matching.
    Bitmap checker;
    ASSERT_NO_FATAL_FAILURE(makeChecker(checker, 9, 9));
    // Static, so that the lambdas can use its address without capturing it. A lambda with a
    // capture would not convert to the plain function pointer type Paint.
    static constexpr RECT dest{0, 0, 4, 4};
    using Paint = int (*)(HDC, Bitmap &, uint32_t);
    // The third parameter goes unused here and is kept so that both tables have one signature.
    // Entries at the same index must be counterparts: plain, region, effect.
    const Paint byWord[] = {
        [](HDC dc, Bitmap &p, uint32_t) {
            return tk::paintBitmap(dc, p.get(), nullptr, nullptr, &dest, nullptr, SRCCOPY);
        },
        [](HDC dc, Bitmap &p, uint32_t) {
            return tk::paintRegion(dc, p.get(), nullptr, nullptr, &dest, nullptr, SRCCOPY);
        },
        [](HDC dc, Bitmap &p, uint32_t) {
            // The transparency argument is 0, so the effect paint leaves no colour out and can be
            // compared pixel for pixel.
            return tk::effectPaint(dc, p.get(), nullptr, nullptr, &dest, nullptr, 1000, 5, 10, 0, 0,
                                   1, 1, 0, 0, 0, 0, SRCCOPY);
        }};
    const Paint givenMode[] = {[](HDC dc, Bitmap &p, uint32_t mode) {
                                   return tk::paintBitmapInMode(dc, p.get(), nullptr, nullptr,
                                                                &dest, nullptr, SRCCOPY, mode);
                               },
                               [](HDC dc, Bitmap &p, uint32_t mode) {
                                   return tk::paintRegionInMode(dc, p.get(), nullptr, nullptr,
                                                                &dest, nullptr, SRCCOPY, mode);
                               },
                               [](HDC dc, Bitmap &p, uint32_t mode) {
                                   return tk::effectPaintInMode(dc, p.get(), nullptr, nullptr,
                                                                &dest, nullptr, 1000, 5, 10, 0, 0,
                                                                1, 1, 0, 0, 0, 0, SRCCOPY, mode);
                               }};
    const uint32_t modes[] = {TK_DISPLAY_FAST, TK_DISPLAY_RESAMPLE, TK_DISPLAY_BICUBIC};
    for (int paint = 0; paint < 3; ++paint)
        for (uint32_t mode : modes) {
            SCOPED_TRACE(::testing::Message() << "paint " << paint << ", mode " << mode);
            MemoryCanvas expected(4, 4), got(4, 4);
            {
                // This scope ends before the next one begins, so the word is back at its earlier
                // value when the other mode is set.
                DisplayModeScope word(mode);
                ASSERT_EQ(byWord[paint](expected.dc(), checker, mode), TK_SUCCESS);
            }
            // The word holds another scaling, which the paint must not use.
            const uint32_t other = mode == TK_DISPLAY_FAST ? TK_DISPLAY_BICUBIC : TK_DISPLAY_FAST;
            // FAST is tested against a word of BICUBIC, the two others against FAST. If the paint
            // read the word, its pixels would differ from the expected ones.
            DisplayModeScope word(other);
            ASSERT_EQ(givenMode[paint](got.dc(), checker, mode), TK_SUCCESS);
            EXPECT_EQ(got.rgbRows(), expected.rgbRows());
            // Read while the scope is still alive, so it sees what the paint left and not what the
            // destructor puts back.
            EXPECT_EQ(tk::getDisplayMode(), other);
        }
}

// A paint scaled in a mode has the pixels of the picture resized in that
// mode and painted 1:1: the sized load and the contact sheet rely on it.
TEST(Paint, AScaledPaintEqualsAResizeThenAOneToOnePaint) {
    // Each display flag is paired with the mode number resizeBitmap takes for the same filter: 0
    // with fast, 2 with resample, 4 with bicubic. A change to either set of filters must keep
    // these pairs equal.
    const std::pair<uint32_t, uint32_t> modes[] = {
        {TK_DISPLAY_FAST, 0}, {TK_DISPLAY_RESAMPLE, 2}, {TK_DISPLAY_BICUBIC, 4}};
    for (int32_t bits : {24, 32}) {
        for (const auto &[displayMode, resizeMode] : modes) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, mode " << displayMode);
            Bitmap picture, resized;
            // 37 x 23 becomes 15 x 41, so the width shrinks while the height grows, and neither
            // ratio is whole. One paint thus covers both directions of scaling.
            tktest::makePattern24(picture.get(), 37, 23);
            if (bits == 32) {
                ASSERT_EQ(tk::convertBitmap(picture.get(), picture.get(), 32, TK_ORDER_BGR),
                          TK_SUCCESS);
            }
            // resizeBitmap works in place, so it is given a copy; the picture itself must keep its
            // size for the scaled paint.
            ASSERT_EQ(tk::copyRect(resized.get(), picture.get(), 164, 0, 0, 37, 23), TK_SUCCESS);
            ASSERT_EQ(tk::resizeBitmap(resized.get(), 15, 41, resizeMode), TK_SUCCESS);
            DisplayModeScope mode(displayMode);
            MemoryCanvas scaled(20, 45), oneToOne(20, 45);
            // 18 - 3 = 15 and 43 - 2 = 41, exactly the resized picture. The same rectangle
            // therefore scales the first paint and leaves the second at 1:1.
            const RECT dest{3, 2, 18, 43};
            ASSERT_EQ(plainPaint(scaled.dc(), picture, nullptr, &dest), TK_SUCCESS);
            ASSERT_EQ(plainPaint(oneToOne.dc(), resized, nullptr, &dest), TK_SUCCESS);
            // The whole canvases are compared, margins included, so a paint that reaches outside
            // its rectangle fails too.
            EXPECT_EQ(scaled.rgbRows(), oneToOne.rgbRows());
        }
    }
}

TEST(Paint, AnyRectangleStaysInsideTheSurface) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 6, 5);
    struct Case {
        const char *name;
        RECT source, dest;
        int expected;
        int painted;  // canvas pixels that change; -1: at most one
    };
    // The counts follow from the visible part. {-3, -2, 3, 3} leaves columns 0-2 and rows 0-2, 9
    // pixels; {5, 0, 11, 5} leaves 3 columns of 5 rows, 15; the source {3, 2, 9, 7} overlaps the 6
    // x 5 picture in 3 x 3 pixels, 9. An empty rectangle succeeds and paints nothing, while an
    // inverted one is refused. The sides of the huge rectangles, INT_MAX - INT_MIN, do not fit
    // into 32 signed bits.
    const Case cases[] = {
        {"empty destination", {0, 0, 6, 5}, {2, 2, 2, 6}, TK_SUCCESS, 0},
        {"empty source", {3, 3, 3, 3}, {0, 0, 4, 4}, TK_SUCCESS, 0},
        {"inverted destination", {0, 0, 6, 5}, {4, 4, 1, 1}, TK_ERR_INVALID_PARAM, 0},
        {"inverted source", {6, 0, 0, 5}, {0, 0, 4, 4}, TK_ERR_INVALID_PARAM, 0},
        {"partly outside on the left and top", {0, 0, 6, 5}, {-3, -2, 3, 3}, TK_SUCCESS, 9},
        {"partly outside on the right", {0, 0, 6, 5}, {5, 0, 11, 5}, TK_SUCCESS, 15},
        {"wholly outside", {0, 0, 6, 5}, {10, 10, 16, 15}, TK_SUCCESS, 0},
        {"huge destination", {0, 0, 6, 5}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, TK_SUCCESS, 64},
        {"huge source", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 8, 8}, TK_SUCCESS, -1},
        {"source past the picture", {3, 2, 9, 7}, {0, 0, 6, 5}, TK_SUCCESS, 9},
    };
    // The casts give the values in the braces one common type, which the loop needs to deduce its
    // list.
    for (uint32_t mode :
         {uint32_t(TK_DISPLAY_FAST), uint32_t(TK_DISPLAY_RESAMPLE), uint32_t(TK_DISPLAY_BICUBIC)}) {
        DisplayModeScope scope(mode);
        for (const Case &c : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", mode " << mode);
            MemoryCanvas canvas(8, 8);
            // EXPECT and not ASSERT, so a wrong status still lets the pixel count and the
            // remaining cases run.
            EXPECT_EQ(plainPaint(canvas.dc(), picture, &c.source, &c.dest), c.expected);
            int changed = 0;
            // Each comparison adds 0 or 1. The count works because no pixel of the pattern has the
            // fill colour.
            for (uint32_t p : canvas.rgbRows()) changed += p != kFillRgb;
            // The whole picture lies under one pixel of the huge source:
            // averaging paints that pixel, the other filters sample none.
            if (c.painted < 0)
                EXPECT_LE(changed, 1);
            else
                EXPECT_EQ(changed, c.painted);
        }
    }
}

// Both clips limit what is painted but do not move or rescale it: the picture stays laid out over
// the full destination. Source columns 1-3 and rows 0-1 land on x 2-7 and y 0-3, and the
// destination clip cuts that to x 2-4, which leaves 3 x 4 pixels.
TEST(Paint, SourceAndDestinationClipsLimitThePaint) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 4, 4);
    MemoryCanvas canvas(8, 8);
    const RECT dest{0, 0, 8, 8};        // twice the size
    const RECT sourceClip{1, 0, 4, 2};  // source columns 1-3 of rows 0-1
    const RECT destClip{0, 0, 5, 8};
    // The nearest filter makes every canvas pixel an exact copy of a source pixel, so x / 2 and y
    // / 2 name it. A blending filter would break this comparison.
    DisplayModeScope mode(TK_DISPLAY_FAST);
    ASSERT_EQ(plainPaint(canvas.dc(), picture, nullptr, &dest, &destClip, &sourceClip), TK_SUCCESS);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // At x = 4 source column 2 is shown, but its second pixel at x = 5 is clipped: the
            // clip may fall in the middle of an enlarged source pixel.
            const bool painted = x >= 2 && x < 5 && y < 4;
            ASSERT_EQ(rgbOf(canvas.at(x, y)), painted ? tktest::patternRgb(x / 2, y / 2) : kFillRgb)
                << x << "," << y;
        }
}

TEST(Paint, RefusesBadHandlesContextsAndRasterOperations) {
    Bitmap picture, empty;
    tktest::makePattern24(picture.get(), 2, 2);
    MemoryCanvas canvas(4, 4);
    const RECT dest{0, 0, 2, 2};
    // A handle that holds no bitmap has its own status; a null pointer to the handle is a bad
    // parameter.
    EXPECT_EQ(tk::paintBitmap(canvas.dc(), empty.get(), nullptr, nullptr, &dest, nullptr, SRCCOPY),
              TK_ERR_NO_BITMAP);
    EXPECT_EQ(tk::paintBitmap(canvas.dc(), nullptr, nullptr, nullptr, &dest, nullptr, SRCCOPY),
              TK_ERR_INVALID_PARAM);
    // An arbitrary number that is no device context must give an error status and not a crash.
    EXPECT_EQ(tk::paintBitmap(reinterpret_cast<HDC>(0x1234), picture.get(), nullptr, nullptr, &dest,
                              nullptr, SRCCOPY),
              TK_ERR_INVALID_PARAM);
    // Only the destination is required: the source and both clips are null in the paints that
    // succeed.
    EXPECT_EQ(
        tk::paintBitmap(canvas.dc(), picture.get(), nullptr, nullptr, nullptr, nullptr, SRCCOPY),
        TK_ERR_INVALID_PARAM);
    EXPECT_EQ(
        tk::paintBitmap(canvas.dc(), picture.get(), nullptr, nullptr, &dest, nullptr, 0x12345678),
        TK_ERR_INVALID_PARAM);
    // Checked before the valid paint below, while the canvas has seen refused calls alone. It must
    // still be all fill, which the XOR result also relies on.
    for (uint32_t p : canvas.rgbRows()) EXPECT_EQ(p, kFillRgb);
    // Another raster operation of the platform's combines with what is there.
    ASSERT_EQ(
        tk::paintBitmap(canvas.dc(), picture.get(), nullptr, nullptr, &dest, nullptr, SRCINVERT),
        TK_SUCCESS);
    // SRCINVERT combines source and destination by XOR, bit by bit, so the expected value can be
    // formed in 0xRRGGBB as well.
    EXPECT_EQ(rgbOf(canvas.at(1, 1)), tktest::patternRgb(1, 1) ^ kFillRgb);
}

// Fixes the arguments these tests do not vary and leaves the effect code, the transparency switch
// and the transparent colour to the caller.
int effect(HDC dc, Bitmap &picture, const RECT *source, const RECT &dest, uint32_t code,
           int32_t transparent, COLORREF color) {
    return tk::effectPaint(dc, picture.get(), source, nullptr, &dest, nullptr, code, 5, 10, 0, 0, 1,
                           1, transparent, color, 0, 0, SRCCOPY);
}

TEST(EffectPaint, LeavesTheTransparentColourUnpainted) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 4, 3);
    const uint32_t key = tktest::patternRgb(1, 1);
    // patternRgb has red in the top byte and a COLORREF in the low one, so the channels are taken
    // apart and put together by RGB. Passing key directly would swap red and blue.
    const COLORREF keyColor = RGB(key >> 16, (key >> 8) & 0xFF, key & 0xFF);
    MemoryCanvas canvas(4, 3);
    const RECT dest{0, 0, 4, 3};
    // The key is taken from the picture's own pixel (1, 1), and the loop below expects a single
    // hole there, so the pattern must not repeat that colour.
    ASSERT_EQ(effect(canvas.dc(), picture, nullptr, dest, 1000, 1, keyColor), TK_SUCCESS);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(rgbOf(canvas.at(x, y)),
                      x == 1 && y == 1 ? kFillRgb : tktest::patternRgb(x, y));
    // Transparency 0 paints every pixel; other effects are refused.
    ASSERT_EQ(effect(canvas.dc(), picture, nullptr, dest, 1000, 0, keyColor), TK_SUCCESS);
    // The second paint goes onto the same canvas, so this pixel changes from the fill to the key
    // colour only if transparency 0 really paints it.
    EXPECT_EQ(rgbOf(canvas.at(1, 1)), key);
    EXPECT_EQ(effect(canvas.dc(), picture, nullptr, dest, 1001, 1, keyColor), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(effect(canvas.dc(), picture, nullptr, dest, 1000, 2, keyColor), TK_ERR_INVALID_PARAM);
}

TEST(EffectPaint, AScaledTransparentPaintHasNoFringeOfTheTransparentColour) {
    // Red with a blue border; blue is transparent. Shrunk and grown, every
    // painted pixel is red: blue never bleeds into the picture.
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(picture.get(), 8, 8, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The border is two pixels wide, which leaves a red square of 4 x 4 in the middle.
            const bool border = x < 2 || y < 2 || x >= 6 || y >= 6;
            uint8_t *p = picture.row(y) + x * 3;
            // In BGR order p[0] is blue and p[2] is red. Green is not written, so the pure colours
            // expected below rely on makeBitmap leaving it at 0.
            p[0] = border ? 255 : 0;
            p[2] = border ? 0 : 255;
        }
    for (uint32_t mode : {uint32_t(TK_DISPLAY_RESAMPLE), uint32_t(TK_DISPLAY_BICUBIC)}) {
        DisplayModeScope scope(mode);
        // 3 and 5 shrink the 8 x 8 picture and 13 enlarges it, none by a whole factor, so filter
        // windows straddle the edge between red and blue.
        for (int size : {3, 5, 13}) {
            MemoryCanvas canvas(size, size);
            ASSERT_EQ(effect(canvas.dc(), picture, nullptr, RECT{0, 0, size, size}, 1000, 1,
                             RGB(0, 0, 255)),
                      TK_SUCCESS);
            int red = 0;
            for (uint32_t p : canvas.rgbRows()) {
                // A pixel is either untouched or pure red. A mix such as purple would mean that
                // the filter averaged transparent pixels into the picture.
                EXPECT_TRUE(p == kFillRgb || p == 0xFF0000u) << std::hex << p;
                red += p == 0xFF0000u;
            }
            // Without this a paint that drew nothing at all would pass the check above.
            EXPECT_GT(red, 0) << size;
        }
    }
}

TEST(EffectPaint, TheTransparentColourMatchesAsTheDepthHoldsIt) {
    // A 16-bit picture stores five bits a channel: 0x84 stands for 0x80.
    Bitmap source, picture;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(source.get(), 2, 1, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    // The bytes are in BGR order. The first pixel is the gray to be left out; the second, with red
    // 30, green 200 and blue 10, is far from it and must be painted.
    const uint8_t pixels[6] = {0x80, 0x80, 0x80, 10, 200, 30};
    std::memcpy(source.row(0), pixels, 6);
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(picture.get(), 2, 1, 16, TK_ORDER_BGR, TK_TOP_LEFT));
    // The copy reduces 0x80 to five bits, 128 >> 3 = 16. Widened again that is (16 << 3) | (16 >>
    // 2) = 132, or 0x84, so comparing the widened pixel with the requested 0x80 would find no
    // match.
    ASSERT_EQ(tk::bitmapCopy(picture.get(), source.get()), TK_SUCCESS);
    MemoryCanvas canvas(2, 1);
    // The caller names the colour as it was before the reduction; the paint has to bring it to the
    // picture's depth before it compares.
    ASSERT_EQ(
        effect(canvas.dc(), picture, nullptr, RECT{0, 0, 2, 1}, 1000, 1, RGB(0x80, 0x80, 0x80)),
        TK_SUCCESS);
    EXPECT_EQ(rgbOf(canvas.at(0, 0)), kFillRgb);
    // Guards against a match so wide that it leaves everything unpainted.
    EXPECT_NE(rgbOf(canvas.at(1, 0)), kFillRgb);
}

TEST(RegionPaint, PaintsOnlyInsideTheRegionAndAllWithoutOne) {
    Bitmap picture, mask;
    tktest::makePattern24(picture.get(), 4, 4);
    MemoryCanvas whole(4, 4);
    const RECT dest{0, 0, 4, 4};
    // No region has been set yet, so this paint must cover the whole destination. It has to come
    // before regionFromMask, which changes the picture for the rest of the test.
    ASSERT_EQ(tk::paintRegion(whole.dc(), picture.get(), nullptr, nullptr, &dest, nullptr, SRCCOPY),
              TK_SUCCESS);
    for (uint32_t p : whole.rgbRows()) EXPECT_NE(p, kFillRgb);

    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 4, 4, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    // Three mask pixels are set: (1, 1), (2, 1) and (0, 3). They give a run of two and a single
    // pixel at the left edge, with an empty row between them.
    mask.row(1)[1] = mask.row(1)[2] = mask.row(3)[0] = 255;
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    for (uint32_t mode : {uint32_t(TK_DISPLAY_FAST), uint32_t(TK_DISPLAY_RESAMPLE)}) {
        DisplayModeScope scope(mode);
        MemoryCanvas canvas(8, 8);
        // The region has to be scaled with the picture: each of its pixels covers 2 x 2 canvas
        // pixels, so 12 of the 64 are painted.
        const RECT doubled{0, 0, 8, 8};
        ASSERT_EQ(tk::paintRegion(canvas.dc(), picture.get(), nullptr, nullptr, &doubled, nullptr,
                                  SRCCOPY),
                  TK_SUCCESS);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Halving maps a canvas pixel back to its source pixel: x = 5, y = 3 gives (2, 1),
                // which is inside, while x = 6 gives column 3, which is outside.
                const int sx = x / 2, sy = y / 2;
                const bool inside = (sy == 1 && (sx == 1 || sx == 2)) || (sy == 3 && sx == 0);
                if (!inside) {
                    // Holds for both modes: the filter may blend colours within the region, but it
                    // must not soften the region's edge.
                    EXPECT_EQ(rgbOf(canvas.at(x, y)), kFillRgb) << x << "," << y;
                } else if (mode == TK_DISPLAY_FAST) {
                    EXPECT_EQ(rgbOf(canvas.at(x, y)), tktest::patternRgb(sx, sy)) << x << "," << y;
                } else {
                    // Resampling mixes neighbouring source pixels, so no exact colour is expected
                    // here, only that the pixel was painted.
                    EXPECT_NE(rgbOf(canvas.at(x, y)), kFillRgb) << x << "," << y;
                }
            }
    }
}

}  // namespace
