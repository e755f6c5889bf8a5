// Kernel module: turning, flipping and mirroring, at every depth and row
// layout; turns by other angles with their fill; refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "kernel/pixel_rows.h"
#include "toolkit.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

// White has equal bytes, so it reads the same as a COLORREF, which keeps red in the low byte, and
// as 0xRRGGBB.
constexpr COLORREF kWhite = 0x00FFFFFF;

// One combination of depth, channel order and row direction; the tests use it to run the same
// checks over different memory layouts.
struct Shape {
    int32_t bitsPerPixel;
    int32_t order;
    int32_t view;
};

// The stored bits of pixel (x, y), whatever the depth.
uint64_t rawPixel(const Bitmap &bitmap, int32_t x, int32_t y) {
    const uint8_t *row = bitmap.row(y);
    const int32_t bpp = bitmap.handle.BitsPerPixel;
    // Below 8 bits several pixels share a byte, so the index has to be picked out of it.
    if (bpp < 8) return tk::indexAt(row, x, bpp);
    // Zeroed first because fewer than 8 bytes may be copied: 3 at 24 bits, 6 at 48. The unused
    // bytes then compare equal. memcpy is used as a 3-byte or 6-byte pixel need not be aligned for
    // a wider read.
    uint64_t value = 0;
    std::memcpy(&value, row + size_t(x) * size_t(bpp / 8), size_t(bpp / 8));
    return value;
}

// A picture of the shape whose stored bits differ from pixel to pixel (any
// bits are a valid pixel at every depth).
void makeNoise(Bitmap &bitmap, int32_t width, int32_t height, const Shape &shape) {
    // A fatal failure here leaves just this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), width, height, shape.bitsPerPixel,
                                               shape.order, shape.view));
    // A fixed seed gives the same noise on every run, so a failing pixel can be found again.
    uint32_t state = 2463534242u;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bitmap.row(y);
        for (int32_t x = 0; x < width; ++x) {
            if (shape.bitsPerPixel < 8) {
                // The high bits are used because the low bits of such a generator repeat quickly;
                // the lowest one simply alternates. A shift by 28 leaves 0 to 15, the range of a
                // 4-bit index.
                state = state * 1664525u + 1013904223u;
                tk::putIndex(row, x, shape.bitsPerPixel, state >> 28);
                continue;
            }
            // Each byte gets its own draw, so every channel and the alpha vary independently and
            // swapped bytes inside a pixel are noticed too.
            for (int32_t b = 0; b < shape.bitsPerPixel / 8; ++b) {
                state = state * 1664525u + 1013904223u;
                row[size_t(x) * size_t(shape.bitsPerPixel / 8) + size_t(b)] = uint8_t(state >> 24);
            }
        }
    }
}

// Where each pixel of the result comes from in the original picture.
using Source =
    std::function<void(int32_t x, int32_t y, int32_t w, int32_t h, int32_t *sx, int32_t *sy)>;

// A move together with its expected effect. The source function works backwards, from a pixel of
// the result to the pixel of the original, and takes the sides of the original, not those of the
// result.
struct Move {
    const char *name;
    std::function<int(struct_TK_Bitmap *)> apply;
    bool swapsSides;
    Source source;
};

// Angles are in hundredths of a degree, clockwise when positive, and may go past a full turn:
// 27000 must equal -9000, and 45000, which is 450 degrees, must equal 9000. For a clockwise turn
// of 67 x 35, result pixel (0, 0) comes from (0, 34), the bottom left corner, and (34, 0) from (0,
// 0).
const Move kMoves[] = {
    {"clockwise", [](struct_TK_Bitmap *b) { return tk::rotate(b, 9000, 1, kWhite); }, true,
     [](int32_t x, int32_t y, int32_t, int32_t h, int32_t *sx, int32_t *sy) {
         *sx = y;
         *sy = h - 1 - x;
     }},
    {"counter-clockwise", [](struct_TK_Bitmap *b) { return tk::rotate(b, -9000, 1, kWhite); }, true,
     [](int32_t x, int32_t y, int32_t w, int32_t, int32_t *sx, int32_t *sy) {
         *sx = w - 1 - y;
         *sy = x;
     }},
    {"three quarters", [](struct_TK_Bitmap *b) { return tk::rotate(b, 27000, 1, kWhite); }, true,
     [](int32_t x, int32_t y, int32_t w, int32_t, int32_t *sx, int32_t *sy) {
         *sx = w - 1 - y;
         *sy = x;
     }},
    {"one and a quarter", [](struct_TK_Bitmap *b) { return tk::rotate(b, 45000, 1, kWhite); }, true,
     [](int32_t x, int32_t y, int32_t, int32_t h, int32_t *sx, int32_t *sy) {
         *sx = y;
         *sy = h - 1 - x;
     }},
    {"half", [](struct_TK_Bitmap *b) { return tk::rotate(b, -18000, 1, kWhite); }, false,
     [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t *sx, int32_t *sy) {
         *sx = w - 1 - x;
         *sy = h - 1 - y;
     }},
    {"whole", [](struct_TK_Bitmap *b) { return tk::rotate(b, -36000, 1, kWhite); }, false,
     [](int32_t x, int32_t y, int32_t, int32_t, int32_t *sx, int32_t *sy) {
         *sx = x;
         *sy = y;
     }},
    {"flip", [](struct_TK_Bitmap *b) { return tk::flip(b); }, false,
     [](int32_t x, int32_t y, int32_t, int32_t h, int32_t *sx, int32_t *sy) {
         *sx = x;
         *sy = h - 1 - y;
     }},
    {"mirror", [](struct_TK_Bitmap *b) { return tk::mirror(b); }, false,
     [](int32_t x, int32_t y, int32_t w, int32_t, int32_t *sx, int32_t *sy) {
         *sx = w - 1 - x;
         *sy = y;
     }},
};

class ExactMoves : public ::testing::TestWithParam<Shape> {};

// 67 x 35: odd sides, partial bytes of 1 and 4-bit rows, and a turned
// picture that spans two tiles.
TEST_P(ExactMoves, EveryPixelLandsWhereTheMoveSays) {
    const Shape shape = GetParam();
    // At 1 bit a row of 67 pixels fills 8 bytes and 3 bits, and after a quarter turn a row of 35
    // fills 4 bytes and 3 bits. At 4 bits both widths end in half a byte.
    constexpr int32_t kWidth = 67, kHeight = 35;
    Bitmap original;
    ASSERT_NO_FATAL_FAILURE(makeNoise(original, kWidth, kHeight, shape));
    for (const Move &move : kMoves) {
        SCOPED_TRACE(move.name);
        // Every move starts from a new copy of the original, so an error in one does not carry
        // over into the next.
        Bitmap moved;
        ASSERT_EQ(tk::createBitmap(moved.get(), 164, 1, kWidth, kHeight, shape.bitsPerPixel,
                                   shape.order, nullptr, shape.view, nullptr, 0),
                  TK_SUCCESS);
        ASSERT_EQ(tk::copyImageData(moved.get(), original.get()), TK_SUCCESS);
        ASSERT_EQ(move.apply(moved.get()), TK_SUCCESS);

        // A quarter turn swaps the sides, so the loops below run over 35 columns and 67 rows for
        // those moves.
        const int32_t width = move.swapsSides ? kHeight : kWidth;
        const int32_t height = move.swapsSides ? kWidth : kHeight;
        ASSERT_EQ(moved->Width, width);
        ASSERT_EQ(moved->Height, height);
        EXPECT_EQ(moved->BitsPerPixel, shape.bitsPerPixel);
        EXPECT_EQ(moved->Order, shape.order);
        EXPECT_EQ(moved->ViewPerspective, shape.view);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                int32_t sx = 0, sy = 0;
                move.source(x, y, kWidth, kHeight, &sx, &sy);
                // Stored bits are compared, not colours, so a move that converted or rounded
                // pixels would fail. ASSERT ends the test at the first wrong pixel instead of
                // reporting thousands.
                ASSERT_EQ(rawPixel(moved, x, y), rawPixel(original, sx, sy))
                    << "at " << x << "," << y;
            }
        // Up to 8 bits the stored values may be palette indices, so equal bits mean equal colours
        // only if the palette came through the move unchanged.
        if (shape.bitsPerPixel <= 8) {
            RGBQUAD before[256], after[256];
            const uint32_t count = tk_get_palette(original.get(), before, 256);
            // The counts must match before the entries are compared, as the comparison covers just
            // the entries that were filled in.
            ASSERT_EQ(tk_get_palette(moved.get(), after, 256), count);
            EXPECT_EQ(std::memcmp(before, after, count * sizeof(RGBQUAD)), 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Geometry, ExactMoves,
    ::testing::Values(Shape{1, TK_ORDER_BGR, TK_TOP_LEFT}, Shape{4, TK_ORDER_BGR, TK_BOTTOM_LEFT},
                      Shape{8, TK_ORDER_GRAY, TK_TOP_LEFT}, Shape{8, TK_ORDER_BGR, TK_BOTTOM_LEFT},
                      Shape{16, TK_ORDER_BGR, TK_TOP_LEFT},
                      Shape{16, TK_ORDER_GRAY, TK_BOTTOM_LEFT},
                      Shape{24, TK_ORDER_BGR, TK_BOTTOM_LEFT}, Shape{24, TK_ORDER_RGB, TK_TOP_LEFT},
                      Shape{32, TK_ORDER_BGR, TK_TOP_LEFT}, Shape{32, TK_ORDER_RGB, TK_BOTTOM_LEFT},
                      Shape{48, TK_ORDER_BGR, TK_BOTTOM_LEFT},
                      Shape{64, TK_ORDER_RGB, TK_TOP_LEFT}));

// Pictures larger than the caches are written past them: 2600 x 2300 at 24
// and 32 bits (17 and 23 MB).
TEST(Geometry, LargePicturesTurnExactly) {
    for (const Shape &shape :
         {Shape{24, TK_ORDER_BGR, TK_TOP_LEFT}, Shape{32, TK_ORDER_BGR, TK_BOTTOM_LEFT}}) {
        SCOPED_TRACE(shape.bitsPerPixel);
        constexpr int32_t kWidth = 2600, kHeight = 2300;
        Bitmap original, turned;
        ASSERT_NO_FATAL_FAILURE(makeNoise(original, kWidth, kHeight, shape));
        ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(turned.get(), kWidth, kHeight,
                                                   shape.bitsPerPixel, shape.order, shape.view));
        ASSERT_EQ(tk::copyImageData(turned.get(), original.get()), TK_SUCCESS);
        ASSERT_EQ(tk::rotate(turned.get(), 9000, 1, kWhite), TK_SUCCESS);
        // The loops run to the swapped sides, as the turned picture is 2300 wide and 2600 high.
        // Steps of 37 and 41 check 71 x 57 pixels, and being odd they don't keep hitting the same
        // place in blocks whose size is a power of two.
        for (int32_t y = 0; y < kWidth; y += 37)
            for (int32_t x = 0; x < kHeight; x += 41)
                ASSERT_EQ(rawPixel(turned, x, y), rawPixel(original, y, kHeight - 1 - x))
                    << x << "," << y;
        // Turning back must restore the original, so every row can be compared whole. This covers
        // the pixels that the sampling above stepped over.
        ASSERT_EQ(tk::rotate(turned.get(), -9000, 1, kWhite), TK_SUCCESS);
        // The length is width times bytes per pixel, which leaves out any padding at the end of a
        // row.
        for (int32_t y = 0; y < kHeight; ++y)
            ASSERT_EQ(std::memcmp(turned.row(y), original.row(y),
                                  size_t(kWidth) * (shape.bitsPerPixel / 8)),
                      0)
                << "row " << y;
    }
}

TEST(Geometry, QuarterTurnKeepsTheHandlesSettingsAndTurnsItsRegion) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 10, 6));
    bitmap->Flags |= TK_BITMAP_TRANSPARENT;
    bitmap->TransparentColor = 0x00123456;
    // The two resolutions differ on purpose: after a quarter turn the old vertical direction is
    // the horizontal one, so 300 x 150 must come back as 150 x 300.
    bitmap->XResolution = 300;
    bitmap->YResolution = 150;
    bitmap->AccessCount = 1;
    const RECT area{1, 2, 4, 3};  // columns 1..3 of row 2
    ASSERT_EQ(tk::regionFromRect(bitmap.get(), nullptr, &area, 1), TK_SUCCESS);
    // Taken after the region is set, so the comparison below is about the turn alone.
    const uint32_t live = tk_live_bitmap_count();

    ASSERT_EQ(tk::rotate(bitmap.get(), 9000, 1, kWhite), TK_SUCCESS);
    EXPECT_EQ(tk_live_bitmap_count(), live);  // the old memory is gone
    EXPECT_EQ(bitmap->Width, 6);
    EXPECT_EQ(bitmap->Height, 10);
    EXPECT_TRUE(bitmap->Flags & TK_BITMAP_TRANSPARENT);
    EXPECT_EQ(bitmap->TransparentColor, 0x00123456u);
    EXPECT_EQ(bitmap->XResolution, 150);
    EXPECT_EQ(bitmap->YResolution, 300);
    EXPECT_EQ(bitmap->AccessCount, 1);
    // Source (x, 2) lands on (6 - 1 - 2, x) = (3, x).
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(tk_region_contains(bitmap.get(), x, y), x == 3 && y >= 1 && y <= 3)
                << x << "," << y;

    // The picture is now 10 rows high, so a flip sends row y to 9 - y and the region from rows 1
    // to 3 to rows 6 to 8. Row 1 would now come from row 8, which was outside.
    ASSERT_EQ(tk::flip(bitmap.get()), TK_SUCCESS);
    EXPECT_TRUE(tk_region_contains(bitmap.get(), 3, 8));
    EXPECT_FALSE(tk_region_contains(bitmap.get(), 3, 1));
    // The width is 6, so mirroring takes column 3 to 6 - 1 - 3 = 2 while the rows stay.
    ASSERT_EQ(tk::mirror(bitmap.get()), TK_SUCCESS);
    EXPECT_TRUE(tk_region_contains(bitmap.get(), 2, 8));

    // A turn by another angle leaves no region (nothing maps exactly).
    ASSERT_EQ(tk::rotate(bitmap.get(), 1000, 1, kWhite), TK_SUCCESS);
    EXPECT_FALSE(tk_has_region(bitmap.get()));
}

// A 40 x 20 picture of one colour turned by 45 degrees: 43 x 43 (40 and 20
// times cos 45, rounded up), white corners, the colour at the centre; in a
// picture with alpha the corners are clear and the picture stays opaque.
struct FreeTurnCase {
    const char *name;
    int32_t bitsPerPixel;
    int32_t order;
    int32_t view;
    uint32_t color;  // 0x00RRGGBB of the picture
};

// Paints the colour at 24 bits first and then brings it to the depth under test, so the toolkit's
// own conversion decides how each depth stores it.
void makeSolid(Bitmap &bitmap, const FreeTurnCase &c) {
    Bitmap solid;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(solid.get(), 40, 20, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    // RGB() takes red, green and blue separately and puts red in the low byte, so the 0x00RRGGBB
    // value is taken apart: 0x2040C0 gives 0x20, 0x40 and 0xC0.
    ASSERT_EQ(
        tk::fillBitmap(solid.get(), RGB(c.color >> 16, (c.color >> 8) & 0xFF, c.color & 0xFF)),
        TK_SUCCESS);
    if (tk::isPaletteDepth(c.bitsPerPixel) && c.order != TK_ORDER_GRAY) {
        // The palette of the picture's one colour, with free entries.
        ASSERT_EQ(tk::convertBitmap(bitmap.get(), solid.get(), c.bitsPerPixel, c.order),
                  TK_SUCCESS);
        // The turn has to add white for the corners, which needs an unused palette entry. At 4
        // bits that means fewer than 16 colours in use.
        ASSERT_LT(bitmap->ColorsUsed, 1u << c.bitsPerPixel);
        return;
    }
    // Gray and the deeper formats need no palette made for the picture, so the bitmap is created
    // in the wanted layout and the colour copied into it.
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(bitmap.get(), 40, 20, c.bitsPerPixel, c.order, c.view));
    ASSERT_EQ(tk::bitmapCopy(bitmap.get(), solid.get()), TK_SUCCESS);
}

TEST(Geometry, TurnByAnAngleHoldsTheWholePictureWithFilledCorners) {
    const FreeTurnCase cases[] = {
        {"24-bit", 24, TK_ORDER_BGR, TK_BOTTOM_LEFT, 0x2040C0},
        {"32-bit RGB", 32, TK_ORDER_RGB, TK_TOP_LEFT, 0x2040C0},
        {"48-bit", 48, TK_ORDER_BGR, TK_TOP_LEFT, 0x2040C0},
        {"64-bit", 64, TK_ORDER_BGR, TK_BOTTOM_LEFT, 0x2040C0},
        {"16-bit", 16, TK_ORDER_BGR, TK_BOTTOM_LEFT, 0x2040C0},
        {"8-bit gray", 8, TK_ORDER_GRAY, TK_TOP_LEFT, 0x404040},
        {"8-bit palette gains white", 8, TK_ORDER_BGR, TK_TOP_LEFT, 0x2040C0},
        {"4-bit palette gains white", 4, TK_ORDER_BGR, TK_TOP_LEFT, 0x2040C0},
        {"1-bit gray", 1, TK_ORDER_GRAY, TK_BOTTOM_LEFT, 0x000000},
    };
    for (const FreeTurnCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(makeSolid(bitmap, c));
        // Read before the turn instead of taken from the case, since a depth such as 16 bits may
        // hold only a rounded form of the colour.
        const uint32_t centre = rgbAt(bitmap.handle, 20, 10);
        ASSERT_EQ(tk::rotate(bitmap.get(), 4500, 1, kWhite), TK_SUCCESS);
        // Both sides come to (40 + 20) x 0.7071 = 42.4, rounded up to 43.
        ASSERT_EQ(bitmap->Width, 43);
        ASSERT_EQ(bitmap->Height, 43);
        EXPECT_EQ(bitmap->BitsPerPixel, c.bitsPerPixel);
        for (const auto &[x, y] : {std::pair{0, 0}, {42, 0}, {0, 42}, {42, 42}})
            EXPECT_EQ(rgbAt(bitmap.handle, x, y), 0xFFFFFFu) << x << "," << y;
        EXPECT_EQ(rgbAt(bitmap.handle, 21, 21), centre);
        // The long side now runs down the diagonal from top left to bottom
        // right; the middle of the left edge lies off the picture.
        EXPECT_EQ(rgbAt(bitmap.handle, 11, 11), centre);
        // The middle of this pixel is 11 columns and 11 rows from the centre, about 15.6 along the
        // long axis, within its half length of 20.
        EXPECT_EQ(rgbAt(bitmap.handle, 32, 32), centre);
        // This one lies 19 columns left of the centre, which is about 13.4 across the long axis
        // and so beyond the half height of 10.
        EXPECT_EQ(rgbAt(bitmap.handle, 2, 21), 0xFFFFFFu);
        // Of the depths listed, 32 and 64 bits carry alpha, and the remaining checks are about
        // alpha.
        if (c.bitsPerPixel != 32 && c.bitsPerPixel != 64) continue;
        for (const auto &[x, y, alpha] :
             {std::tuple{0, 0, 0u}, {42, 42, 0u}, {2, 21, 0u}, {21, 21, 255u}, {11, 11, 255u}}) {
            uint32_t argb = 0;
            ASSERT_TRUE(tk_get_pixel(bitmap.get(), x, y, &argb));
            EXPECT_EQ(argb >> 24, alpha) << x << "," << y;
        }
    }
}

TEST(Geometry, WithoutTheWholePictureFlagATurnKeepsTheSize) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 40, 20));
    const uint32_t centre = rgbAt(bitmap.handle, 20, 10);
    // The second to last argument is 0 here, so the frame stays 40 x 20. Corner (0, 0) maps back
    // to about 21.6 columns left of the centre, past the half width of 20, and gets the red fill;
    // the pixel beside the centre keeps its colour.
    ASSERT_EQ(tk::rotate(bitmap.get(), 3000, 0, RGB(255, 0, 0)), TK_SUCCESS);
    EXPECT_EQ(bitmap->Width, 40);
    EXPECT_EQ(bitmap->Height, 20);
    EXPECT_EQ(rgbAt(bitmap.handle, 20, 10), centre);
    EXPECT_EQ(rgbAt(bitmap.handle, 0, 0), rgb(255, 0, 0));

    // A quarter turn in the same frame: the middle row of the turned
    // picture is the source's middle column, cut to the frame.
    Bitmap square;
    // Odd sides put the centre on pixel (20, 10) itself, so the quarter turn maps pixels exactly
    // onto pixels.
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(square.get(), 41, 21));
    ASSERT_EQ(tk::rotate(square.get(), 9000, 0, kWhite), TK_SUCCESS);
    EXPECT_EQ(square->Width, 41);
    EXPECT_EQ(square->Height, 21);
    // Column 10 comes from the bottom of the source's middle column, (20, 20), and column 30 from
    // its top, (20, 0).
    for (int32_t x = 10; x <= 30; ++x)  // the 21 columns the turned picture covers
        EXPECT_EQ(rgbAt(square.handle, x, 10), tktest::patternRgb(20, 30 - x)) << x;
    // The first column to the left of the turned picture, which is where the fill begins.
    EXPECT_EQ(rgbAt(square.handle, 9, 10), 0xFFFFFFu);
}

TEST(Geometry, RefusalsLeaveThePictureAsItWas) {
    Bitmap empty, bitmap;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 4, 3));
    // Two angles are listed because a quarter turn moves pixels exactly while 45 degrees needs a
    // larger, filled picture; both must refuse in the same way.
    const std::function<int(struct_TK_Bitmap *)> operations[] = {
        [](struct_TK_Bitmap *b) { return tk::rotate(b, 9000, 1, kWhite); },
        [](struct_TK_Bitmap *b) { return tk::rotate(b, 4500, 1, kWhite); },
        [](struct_TK_Bitmap *b) { return tk::flip(b); },
        [](struct_TK_Bitmap *b) { return tk::mirror(b); },
    };
    for (const auto &operation : operations) {
        // A handle without pixels and a null pointer get different codes.
        EXPECT_EQ(operation(empty.get()), TK_ERR_NO_BITMAP);
        EXPECT_EQ(operation(nullptr), TK_ERR_INVALID_PARAM);
    }
    // Tests pass 1 for the whole picture and 0 for the old frame; 2 is neither and is refused
    // before the picture changes.
    EXPECT_EQ(tk::rotate(bitmap.get(), 9000, 2, kWhite), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(bitmap->Width, 4);
    EXPECT_EQ(rgbAt(bitmap.handle, 3, 2), tktest::patternRgb(3, 2));

    // A long strip turned by 45 degrees would need more pixels than a
    // picture may have: refused before anything is allocated.
    Bitmap strip;
    // Each side of the turned strip would be (65535 + 1) x 0.7071, rounded up to 46341, which
    // makes more than two thousand million pixels out of 65535.
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(strip.get(), 65535, 1, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    const uint32_t live = tk_live_bitmap_count();
    EXPECT_EQ(tk::rotate(strip.get(), 4500, 1, kWhite), TK_ERR_NO_MEMORY);
    EXPECT_EQ(tk_live_bitmap_count(), live);
    EXPECT_EQ(strip->Width, 65535);
    // The refused turn must leave the strip with its own pixels, not just its old width.
    EXPECT_TRUE(tk_has_bitmap(strip.get()));
}

}  // namespace
