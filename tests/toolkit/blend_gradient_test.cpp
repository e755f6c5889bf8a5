// Processing, kernel and effects modules: blending and combining pictures,
// gradient fills, and ordered dither into palette surfaces.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "display/display_operations.h"
#include "effects/effects_operations.h"
#include "kernel/kernel_operations.h"
#include "memory_canvas.h"
#include "processing/processing_operations.h"
#include "toolkit_test_util.h"

namespace {

using testsupport::MemoryCanvas;
using testsupport::rgbOf;
using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

// Checks drawing results pixel by pixel. Small solid pictures are blended or combined and read
// back through pixel getters, while gradients and dithering are drawn into GDI memory surfaces and
// read from there. The expected values are worked out by hand, so a change in rounding or clipping
// shows up as a wrong colour. Refused calls are checked by their status. The dither test changes a
// display mode that outlives the call, so it saves the mode first and puts it back at the end.
void makeSolid(Bitmap &picture, int32_t width, int32_t height, int32_t bits, COLORREF color) {
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(picture.get(), width, height, bits, TK_ORDER_BGR, TK_TOP_LEFT));
    ASSERT_EQ(tk::fillBitmap(picture.get(), color), TK_SUCCESS);
}

TEST(Blend, MixesTheSharedAreaByTheOpacity) {
    Bitmap dst, src;
    ASSERT_NO_FATAL_FAILURE(makeSolid(dst, 6, 4, 24, RGB(0, 100, 255)));
    ASSERT_NO_FATAL_FAILURE(makeSolid(src, 3, 3, 32, RGB(200, 100, 0)));
    // The area is cut to both pictures: 3 x 3 at (4, 2) leaves 2 x 2.
    ASSERT_EQ(tk::blendBitmaps(dst.get(), 4, 2, 3, 3, src.get(), 0, 0, 126), TK_SUCCESS);
    // 200 * 126 / 255 = 98.8; 255 * 129 / 255 = 129.
    const uint32_t mixed = rgb(99, 100, 129);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(rgbAt(dst.handle, x, y), x >= 4 && y >= 2 ? mixed : rgb(0, 100, 255))
                << x << "," << y;

    // Opacity runs from 0 to 255, so 256 is the first value refused. A negative width is an error
    // as well, whereas an area that merely misses a picture is not.
    EXPECT_EQ(tk::blendBitmaps(dst.get(), 0, 0, 2, 2, src.get(), 0, 0, 256), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::blendBitmaps(dst.get(), 0, 0, -1, 2, src.get(), 0, 0, 9), TK_ERR_INVALID_PARAM);
    // With these extremes a sum such as x + width does not fit in 32 bits. The clipping has to
    // cope with that and find an empty area, which counts as success.
    EXPECT_EQ(
        tk::blendBitmaps(dst.get(), INT_MAX, INT_MIN, INT_MAX, INT_MAX, src.get(), INT_MIN, 0, 9),
        TK_SUCCESS);  // nothing shared
    // This handle never gets pixels. The check after it also shows that none of the calls since
    // the first blend touched pixel (0, 0).
    Bitmap empty;
    EXPECT_EQ(tk::blendBitmaps(dst.get(), 0, 0, 2, 2, empty.get(), 0, 0, 9), TK_ERR_NO_BITMAP);
    EXPECT_EQ(rgbAt(dst.handle, 0, 0), rgb(0, 100, 255));
}

TEST(Blend, OpacityEndsAndDepthsOfTheDestination) {
    for (int32_t bits : {16, 32, 48, 64}) {
        SCOPED_TRACE(bits);
        Bitmap dst, src;
        ASSERT_NO_FATAL_FAILURE(makeSolid(dst, 2, 2, bits, RGB(0, 0, 0)));
        // Five bits a channel can carry this colour: 16 of 31 is 131.6, near 132, and 1 of 31 is
        // 8.2, near 8. That is why the 16-bit destination can be held to exact values like the
        // deeper ones.
        ASSERT_NO_FATAL_FAILURE(makeSolid(src, 2, 2, 24, RGB(255, 132, 8)));
        // Only a 1 x 1 area is blended, so the neighbour at (1, 0) has to stay black at each
        // depth.
        ASSERT_EQ(tk::blendBitmaps(dst.get(), 0, 0, 1, 1, src.get(), 0, 0, 255), TK_SUCCESS);
        EXPECT_EQ(rgbAt(dst.handle, 0, 0), rgb(255, 132, 8));
        EXPECT_EQ(rgbAt(dst.handle, 1, 0), 0u);
        ASSERT_EQ(tk::blendBitmaps(dst.get(), 0, 0, 1, 1, src.get(), 0, 0, 0), TK_SUCCESS);
        EXPECT_EQ(rgbAt(dst.handle, 0, 0), rgb(255, 132, 8));
    }
    // A palette destination keeps its palette: the nearest entry.
    RGBQUAD palette[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    Bitmap dst, src;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(dst.get(), 2, 1, 1, TK_ORDER_BGR, TK_TOP_LEFT, palette));
    ASSERT_NO_FATAL_FAILURE(makeSolid(src, 2, 1, 24, RGB(255, 255, 255)));
    // White at opacity 200 over black mixes to gray 200. That is 55 away from white and 200 away
    // from black, so the white entry is the one stored.
    ASSERT_EQ(tk::blendBitmaps(dst.get(), 0, 0, 2, 1, src.get(), 0, 0, 200), TK_SUCCESS);
    EXPECT_EQ(rgbAt(dst.handle, 1, 0), rgb(255, 255, 255));
}

// By alpha: each source pixel counts at the opacity times its alpha, and
// the destination's alpha becomes that of the two together.
TEST(Blend, ByAlphaLaysEachPixelOverTheDestination) {
    // Each row is one source pixel laid over one destination pixel. The two destination alpha
    // columns count only where dstBits is 32; at other depths dstAlpha is not written and
    // wantAlpha is not compared.
    struct Case {
        const char *name;
        int32_t dstBits;
        uint8_t dstAlpha;  // of the 32-bit destinations
        uint8_t srcAlpha;
        uint32_t opacity;
        uint32_t want;       // 0x00RRGGBB
        uint32_t wantAlpha;  // of the 32-bit destinations
    };
    // Source (200, 100, 0) over (0, 100, 255).
    const Case cases[] = {
        {"clear source", 24, 255, 0, 255, rgb(0, 100, 255), 255},
        {"opaque source", 24, 255, 255, 255, rgb(200, 100, 0), 255},
        {"quarter alpha", 24, 255, 64, 255, rgb(50, 100, 191), 255},
        {"opacity times alpha", 24, 255, 255, 64, rgb(50, 100, 191), 255},
        {"16-bit channels", 64, 255, 64, 255, rgb(50, 100, 191), 255},
        {"over a clear destination", 32, 0, 64, 255, rgb(200, 100, 0), 64},
        {"half over half", 32, 128, 128, 255, rgb(134, 100, 85), 192},
        {"clear over clear", 32, 0, 0, 255, rgb(0, 100, 255), 0},
    };
    // Half over half shows the arithmetic. The joint alpha is 128 + 128 * 127 / 255 = 191.7, so
    // 192. Red is 200 * 128 / 191.7 = 133.5, so 134, and blue is 255 * 63.7 / 191.7 = 84.8, so 85.
    // Over a clear destination the source colour comes through undiluted, and with both clear
    // there is no alpha to divide by, so the destination colour stays.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap dst, src;
        ASSERT_NO_FATAL_FAILURE(makeSolid(dst, 2, 1, c.dstBits, RGB(0, 100, 255)));
        // The fill leaves alpha at 255, so the case's own alpha has to be written after makeSolid.
        // Byte 3 of the row belongs to pixel 0 only.
        if (c.dstBits == 32) dst.row(0)[3] = c.dstAlpha;
        ASSERT_NO_FATAL_FAILURE(makeSolid(src, 1, 1, 32, RGB(200, 100, 0)));
        src.row(0)[3] = c.srcAlpha;
        ASSERT_EQ(
            tk::blendBitmaps(dst.get(), 0, 0, 1, 1, src.get(), 0, 0, c.opacity | TK_BLEND_BY_ALPHA),
            TK_SUCCESS);
        EXPECT_EQ(rgbAt(dst.handle, 0, 0), c.want);
        EXPECT_EQ(rgbAt(dst.handle, 1, 0), rgb(0, 100, 255));  // outside the area
        uint32_t argb = 0;
        ASSERT_TRUE(tk_get_pixel(dst.get(), 0, 0, &argb));
        if (c.dstBits == 32) {
            EXPECT_EQ(argb >> 24, c.wantAlpha);
        }
    }
    Bitmap dst, src;
    ASSERT_NO_FATAL_FAILURE(makeSolid(dst, 1, 1, 24, RGB(0, 0, 0)));
    ASSERT_NO_FATAL_FAILURE(makeSolid(src, 1, 1, 32, RGB(9, 9, 9)));
    // The flag shares the argument with the opacity, and the opacity is still range-checked when
    // the flag is set.
    EXPECT_EQ(tk::blendBitmaps(dst.get(), 0, 0, 1, 1, src.get(), 0, 0, 256 | TK_BLEND_BY_ALPHA),
              TK_ERR_INVALID_PARAM);
}

TEST(Combine, TheSourcesAlphaBecomesTheDestinations) {
    Bitmap dst, src;
    ASSERT_NO_FATAL_FAILURE(makeSolid(dst, 3, 2, 32, RGB(10, 20, 30)));
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(src.get(), 3, 2, 64, TK_ORDER_BGR, TK_TOP_LEFT));
    // Four 16-bit channels make an 8-byte pixel, with alpha last. 0x4000 of 0xFFFF comes down to
    // 0x40 in eight bits.
    const uint16_t pixel[4] = {0, 0, 0, 0x4000};
    // Only row 1 gets this alpha. Row 0 stays at alpha 0, which the check at (2, 0) relies on.
    for (int32_t x = 0; x < 3; ++x) std::memcpy(src.row(1) + x * 8, pixel, 8);
    // The 5 x 5 area at (1, 0) is cut to the 2 x 2 pixels left in the destination. Destination (1,
    // 1) therefore takes its alpha from source (0, 1), and (2, 0) from source (1, 0).
    ASSERT_EQ(tk::combineBitmaps(dst.get(), 1, 0, 5, 5, src.get(), 0, 0, 288), TK_SUCCESS);
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(dst.get(), 1, 1, &argb));
    EXPECT_EQ(argb, 0x400A141Eu);  // alpha 0x40, colours kept
    ASSERT_TRUE(tk_get_pixel(dst.get(), 0, 1, &argb));
    EXPECT_EQ(argb >> 24, 255u);  // outside the area
    ASSERT_TRUE(tk_get_pixel(dst.get(), 2, 0, &argb));
    EXPECT_EQ(argb >> 24, 0u);

    // A 24-bit picture has no alpha channel, so it is refused both as the source and as the
    // destination.
    Bitmap plain;
    ASSERT_NO_FATAL_FAILURE(makeSolid(plain, 3, 2, 24, RGB(1, 1, 1)));
    EXPECT_EQ(tk::combineBitmaps(dst.get(), 0, 0, 3, 2, plain.get(), 0, 0, 288),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::combineBitmaps(plain.get(), 0, 0, 3, 2, dst.get(), 0, 0, 288),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::combineBitmaps(dst.get(), 0, 0, 3, 2, src.get(), 0, 0, 289),
              TK_ERR_INVALID_PARAM);
}

TEST(GradientFill, RunsFromTheFirstColourToTheSecondInEachStyle) {
    struct Case {
        uint32_t style;
        int firstX, firstY, lastX, lastY;  // where each colour lies
    };
    // Styles 0 and 1 run left to right and right to left; 2 and 3 run top to bottom and bottom to
    // top.
    const Case cases[] = {{0, 1, 1, 8, 1}, {1, 8, 1, 1, 1}, {2, 1, 1, 1, 4}, {3, 1, 4, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        MemoryCanvas canvas(10, 6);
        // Right and bottom are exclusive, so the fill covers x 1 to 8 and y 1 to 4. The end
        // colours must land exactly on the first and last of those pixels.
        const RECT rect{1, 1, 9, 5};
        ASSERT_EQ(
            tk::gradientFill(canvas.dc(), &rect, c.style, RGB(0, 100, 250), RGB(240, 100, 10), 0),
            TK_SUCCESS);
        EXPECT_EQ(canvas.at(c.firstX, c.firstY), RGB(0, 100, 250));
        EXPECT_EQ(canvas.at(c.lastX, c.lastY), RGB(240, 100, 10));
        EXPECT_EQ(canvas.at(0, 0), RGB(1, 2, 3));
        EXPECT_EQ(canvas.at(9, 5), RGB(1, 2, 3));
        // Smooth: every step along the gradient changes the colour.
        std::set<COLORREF> seen;
        // Horizontal styles are sampled along row 2, giving 8 pixels, and vertical ones down
        // column 3, giving 4. A set drops repeats, so its size equals the pixel count only if no
        // two are alike.
        for (int i = 1; i < (c.style < 2 ? 9 : 5); ++i)
            seen.insert(c.style < 2 ? canvas.at(i, 2) : canvas.at(3, i));
        EXPECT_EQ(seen.size(), c.style < 2 ? 8u : 4u);
    }
}

TEST(GradientFill, StepsMakeBandsAndBadArgumentsAreRefused) {
    MemoryCanvas canvas(12, 2);
    const RECT rect{0, 0, 12, 2};
    // Three steps over 12 pixels make bands 4 wide, and the last band has the full second colour:
    // 200 * k / 2 for k = 0, 1, 2.
    ASSERT_EQ(tk::gradientFill(canvas.dc(), &rect, 0, RGB(0, 0, 0), RGB(200, 200, 200), 3),
              TK_SUCCESS);
    const COLORREF bands[3] = {RGB(0, 0, 0), RGB(100, 100, 100), RGB(200, 200, 200)};
    for (int x = 0; x < 12; ++x) EXPECT_EQ(canvas.at(x, 1), bands[x / 4]) << x;

    const RECT inverted{5, 0, 1, 2}, huge{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    EXPECT_EQ(tk::gradientFill(canvas.dc(), &rect, 4, 0, 0, 0), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::gradientFill(canvas.dc(), &inverted, 0, 0, 0, 0), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::gradientFill(canvas.dc(), nullptr, 0, 0, 0, 0), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::gradientFill(reinterpret_cast<HDC>(0x99), &rect, 0, 0, 0, 0),
              TK_ERR_INVALID_PARAM);
    // This height is 2^32 - 1, too large for a signed 32-bit value. Row 0 lies 2^31 rows below the
    // top, halfway down, hence a gray of about 127.5.
    ASSERT_EQ(tk::gradientFill(canvas.dc(), &huge, 2, RGB(0, 0, 0), RGB(255, 255, 255), 0),
              TK_SUCCESS);
    // The middle of a huge gradient is its middle colour.
    EXPECT_NEAR(GetRValue(canvas.at(0, 0)), 128, 1);
}

TEST(Dither, ThePaletteSurfaceBitDithersOnlyWhenSet) {
    Bitmap gray;
    ASSERT_NO_FATAL_FAILURE(makeSolid(gray, 8, 8, 24, RGB(128, 128, 128)));
    const uint32_t saved = tk::getDisplayMode();
    for (bool dither : {false, true}) {
        HBITMAP device = CreateBitmap(8, 8, 1, 1, nullptr);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, device);
        // The first argument selects the bits to change and the second gives their new values, so
        // the other mode bits keep their state.
        tk::setDisplayMode(TK_DISPLAY_DITHER, dither ? uint32_t(TK_DISPLAY_DITHER) : 0u);
        const RECT dest{0, 0, 8, 8};
        ASSERT_EQ(tk::paintBitmap(dc, gray.get(), nullptr, nullptr, &dest, nullptr, SRCCOPY),
                  TK_SUCCESS);
        int white = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) white += GetPixel(dc, x, y) == RGB(255, 255, 255);
        // Without dithering the uniform gray maps to a single entry, so the surface is all black
        // or all white; the test leaves open which.
        if (dither)
            EXPECT_EQ(white, 32);  // half the pixels, for a middle gray
        else
            EXPECT_TRUE(white == 0 || white == 64) << white;
        // GDI will not delete a bitmap while it is selected into a device context, so the old one
        // goes back in first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(device);
    }
    tk::setDisplayMode(0xFFFFFFFFu, saved);
}

}  // namespace
