// The plain paint into a memory device context: 1:1 and stretched, source
// and destination clips, rectangles of every kind; and the paint palette.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "toolkit_test_util.h"
#include "win_gdi.h"

namespace {

using tktest::Bitmap;

// Fills the whole target before each test, so a pixel that still holds it was not painted. The
// checks work only while no colour of the pattern equals it.
constexpr COLORREF kUntouched = RGB(1, 2, 3);

// Each test gets its own 12 x 8 target, selected into a memory device context, and a 4 x 3
// patterned picture. A test paints the picture with paint() and reads the target back with
// GetPixel, comparing it with pattern() where paint is due and with kUntouched elsewhere.
class PlainPaint : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here leaves SetUp early with the handles still null; the test body is
        // then skipped, but TearDown runs.
        ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(picture.get(), 4, 3));
        screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // Made from the screen, not from dc: a new memory device context holds a 1 x 1 monochrome
        // bitmap, and a bitmap compatible with that would have no colours.
        target = CreateCompatibleBitmap(screen, 12, 8);
        previous = SelectObject(dc, target);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) SetPixel(dc, x, y, kUntouched);
    }
    void TearDown() override {
        // The target has to be selected out first, since DeleteObject fails on a bitmap that a
        // device context still holds.
        SelectObject(dc, previous);
        DeleteObject(target);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
    // The picture's colour at (x, y) as a COLORREF.
    static COLORREF pattern(int x, int y) {
        // The pattern is 0xRRGGBB while a COLORREF keeps red in its lowest byte, so the bytes are
        // taken apart: 0x102030 becomes 0x302010.
        const uint32_t c = tktest::patternRgb(x, y);
        return RGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF);
    }
    // Null for either clip or for the source is handed on as it is. The destination is a
    // reference, so the test that needs a null one calls the toolkit directly.
    int paint(const RECT *source, const RECT *sourceClip, const RECT &destination,
              const RECT *destinationClip) {
        return toolkit().paintBitmap(dc, picture.get(), source, sourceClip, &destination,
                                     destinationClip, SRCCOPY);
    }

    Bitmap picture;
    HDC screen = nullptr, dc = nullptr;
    HBITMAP target = nullptr;
    HGDIOBJ previous = nullptr;
};

TEST_F(PlainPaint, OneToOneAndStretched) {
    // Right and bottom are exclusive: 1..5 by 1..4 is 4 x 3, the picture's own size, so nothing is
    // scaled.
    ASSERT_EQ(paint(nullptr, nullptr, RECT{1, 1, 5, 4}, nullptr), TK_SUCCESS);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(GetPixel(dc, x + 1, y + 1), pattern(x, y));
    // (0, 0) lies just before the destination's corner, and column 5 is the first one past its
    // right edge.
    EXPECT_EQ(GetPixel(dc, 0, 0), kUntouched);
    EXPECT_EQ(GetPixel(dc, 5, 1), kUntouched);

    // Twice as large: each source pixel covers 2 x 2.
    ASSERT_EQ(paint(nullptr, nullptr, RECT{0, 0, 8, 6}, nullptr), TK_SUCCESS);
    // Integer division finds the source pixel: (5, 3) must show picture pixel (2, 1).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(dc, x, y), pattern(x / 2, y / 2));
}

TEST_F(PlainPaint, OnlyInsideBothClips) {
    // The whole picture onto 8 x 6, only its pixels (1..2, 1) painted.
    const RECT sourceClip{1, 1, 3, 2};
    ASSERT_EQ(paint(nullptr, &sourceClip, RECT{0, 0, 8, 6}, nullptr), TK_SUCCESS);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            // The source clip scales with the picture: columns 1..2 become 2..5 and row 1 becomes
            // rows 2..3.
            const bool inside = x >= 2 && x < 6 && y >= 2 && y < 4;
            EXPECT_EQ(GetPixel(dc, x, y), inside ? pattern(x / 2, y / 2) : kUntouched)
                << x << "," << y;
        }
    // A part of the picture, 1:1, clipped in the destination.
    const RECT source{1, 0, 4, 3};
    // Source columns 1..3 land on 9..11. The clip ends before column 11 and row 1, so only (9, 0)
    // and (10, 0) are painted. The first paint ended at column 7, so this area is still untouched.
    const RECT destinationClip{0, 0, 11, 1};
    ASSERT_EQ(paint(&source, nullptr, RECT{9, 0, 12, 3}, &destinationClip), TK_SUCCESS);
    EXPECT_EQ(GetPixel(dc, 9, 0), pattern(1, 0));
    EXPECT_EQ(GetPixel(dc, 10, 0), pattern(2, 0));
    EXPECT_EQ(GetPixel(dc, 11, 0), kUntouched);
    EXPECT_EQ(GetPixel(dc, 9, 1), kUntouched);
}

TEST_F(PlainPaint, RectanglesOfEveryKindPaintOnlyOnTheSurface) {
    // A case without a status has to succeed, even if it has nothing to paint. The huge rectangles
    // are 2^32 - 1 wide, more than a 32-bit subtraction of their edges can hold.
    const struct {
        const char *name;
        RECT destination;
        RECT source;
        int status = TK_SUCCESS;
    } cases[] = {
        {"empty", {3, 3, 3, 3}, {0, 0, 4, 3}},
        {"inverted", {5, 5, 1, 1}, {0, 0, 4, 3}, TK_ERR_INVALID_PARAM},  // refused, nothing painted
        {"wholly outside", {100, 100, 104, 103}, {0, 0, 4, 3}},
        {"partly outside", {-2, -2, 2, 1}, {0, 0, 4, 3}},
        {"huge", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 4, 3}},
        {"huge source", {0, 0, 12, 8}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"huge both", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {"source outside the picture", {0, 0, 12, 8}, {10, 10, 20, 20}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the status is compared; the cases paint over one another on the same target.
        EXPECT_EQ(paint(&c.source, nullptr, c.destination, nullptr), c.status);
    }
    // The picture partly outside at the top left shows its lower right part.
    const RECT whole{0, 0, 4, 3};
    // The cases above may have painted this pixel, so it is reset to make the check below mean
    // something.
    SetPixel(dc, 2, 0, kUntouched);
    ASSERT_EQ(paint(&whole, nullptr, RECT{-2, -2, 2, 1}, nullptr), TK_SUCCESS);
    // Shifted by (-2, -2), the picture covers columns up to 1 and row 0 only, and the target's
    // corner shows source pixel (2, 2).
    EXPECT_EQ(GetPixel(dc, 0, 0), pattern(2, 2));
    EXPECT_EQ(GetPixel(dc, 2, 0), kUntouched);
}

TEST_F(PlainPaint, RefusesWhatItCannotPaint) {
    Bitmap empty;
    const RECT destination{0, 0, 4, 3};
    EXPECT_EQ(
        toolkit().paintBitmap(dc, empty.get(), nullptr, nullptr, &destination, nullptr, SRCCOPY),
        TK_ERR_NO_BITMAP);
    EXPECT_EQ(toolkit().paintBitmap(dc, picture.get(), nullptr, nullptr, nullptr, nullptr, SRCCOPY),
              TK_ERR_INVALID_PARAM);
    // An arbitrary number in place of a device context handle has to come back as an error code.
    EXPECT_EQ(toolkit().paintBitmap(reinterpret_cast<HDC>(0x1234), picture.get(), nullptr, nullptr,
                                    &destination, nullptr, SRCCOPY),
              TK_ERR_INVALID_PARAM);
}

TEST(PaintPalette, OwnColoursAtEightBitsAndASpreadAbove) {
    // A table of every index a 4-bit picture has; four colours in use.
    const RGBQUAD colours[16] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}};
    Bitmap indexed, colour, empty;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(indexed.get(), 2, 2, 4, TK_ORDER_BGR, TK_TOP_LEFT, colours));
    // The table has 16 entries, but only the count given here may reach the palette.
    indexed->ColorsUsed = 4;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(colour.get(), 2, 2));
    HDC screen = GetDC(nullptr);
    HPALETTE own = toolkit().makePaintPalette(screen, indexed.get());
    HPALETTE spread = toolkit().makePaintPalette(screen, colour.get());
    EXPECT_EQ(toolkit().makePaintPalette(screen, empty.get()), nullptr);
    ReleaseDC(nullptr, screen);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(spread, nullptr);
    PALETTEENTRY entries[256];
    // 256 entries are asked for, so the result is the palette's true size.
    EXPECT_EQ(GetPaletteEntries(own, 0, 256, entries), 4u);
    // RGBQUAD stores blue first, so {0, 0, 255, 0} is red.
    EXPECT_EQ(entries[0].peRed, 255);
    EXPECT_EQ(entries[3].peGreen, 9);
    EXPECT_EQ(GetPaletteEntries(spread, 0, 256, entries), 256u);
    // The palettes belong to the caller and are not selected anywhere, so they can be deleted
    // directly.
    DeleteObject(own);
    DeleteObject(spread);
}

}  // namespace
