// Display module: paint regions from masks and pictures from device bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_rows.h"
#include "platform.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

// Builds small pictures in memory or through GDI, runs the display functions on them and checks
// the result pixel by pixel. A region belongs to a bitmap handle: regionFromMask, regionFromRect
// and regionFromColor set it, fillBitmap paints only inside it, and freeRegion or freeBitmap drops
// it. convertDeviceBitmap goes the other way, from a GDI bitmap to a toolkit picture, and the GDI
// objects remain for the test to delete. The display mode is state shared by all callers, so the
// test that changes it puts the old value back.
TEST(Display, RegionFromMaskTakesLevelsOf128AndMore) {
    Bitmap picture, mask;
    tktest::makePattern24(picture.get(), 5, 4);
    // A bottom-up mask: its rows are still counted from the top.
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 5, 4, 8, TK_ORDER_GRAY, TK_BOTTOM_LEFT));
    // 128 is the lowest level that joins the region and 127 the highest that stays out. The marks
    // sit in opposite corners, so a mask read upside down would put them at (0, 3) and (4, 0) and
    // fail the loop below.
    mask.row(0)[0] = 128;
    mask.row(0)[1] = 127;
    mask.row(3)[4] = 255;
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    ASSERT_TRUE(tk_has_region(picture.get()));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 5; ++x)
            EXPECT_EQ(tk_region_contains(picture.get(), x, y),
                      (x == 0 && y == 0) || (x == 4 && y == 3))
                << x << "," << y;

    // Combine code 1 replaces the earlier region; unknown codes are refused.
    const tk::MemoryRef maskMemory = mask.memory();
    // The old marks must go, or a region that still held (0, 0) could come from the mask instead
    // of from a missed replacement.
    std::memset(maskMemory->pixels, 0, mask->Size);
    mask.row(2)[2] = 200;
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    EXPECT_FALSE(tk_region_contains(picture.get(), 0, 0));
    EXPECT_TRUE(tk_region_contains(picture.get(), 2, 2));
    // The refusal has to come before the old region is touched, which the next line checks with
    // the pixel set by the earlier call.
    EXPECT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 9), TK_ERR_INVALID_PARAM);
    EXPECT_TRUE(tk_region_contains(picture.get(), 2, 2));

    ASSERT_EQ(tk::freeRegion(picture.get()), TK_SUCCESS);
    EXPECT_FALSE(tk_has_region(picture.get()));
}

TEST(Display, RegionFromAnAlphaMaskOfAnotherDepthAndSize) {
    // A colour mask larger than the picture: its gray level decides, and
    // only the part over the picture counts.
    Bitmap picture, mask;
    tktest::makePattern24(picture.get(), 3, 3);
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 8, 8, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    ASSERT_EQ(tk::fillBitmap(mask.get(), RGB(255, 255, 255)), TK_SUCCESS);
    // Three pixels of three bytes each. Row 1 is then black over the whole width of the picture,
    // so (1, 1) falls out while (2, 2) keeps gray level 255.
    std::memset(mask.row(1), 0, 3 * 3);  // pixels 0-2 of row 1 black
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    EXPECT_TRUE(tk_region_contains(picture.get(), 2, 2));
    EXPECT_FALSE(tk_region_contains(picture.get(), 1, 1));
    // White in the mask, but outside the 3 x 3 picture, so it must not count.
    EXPECT_FALSE(tk_region_contains(picture.get(), 5, 5));
}

TEST(Display, FreeingABitmapFreesItsRegion) {
    // Taken before either bitmap exists: two are made and one is freed, so the count must end one
    // higher.
    const uint32_t live = tk_live_bitmap_count();
    // A bare struct in place of the Bitmap wrapper, because the test frees it by hand and then
    // still asks the handle for its region.
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    tktest::makePattern24(&picture, 4, 4);
    Bitmap mask;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 4, 4, 8, TK_ORDER_GRAY, TK_TOP_LEFT));
    ASSERT_EQ(tk::fillBitmap(mask.get(), RGB(255, 255, 255)), TK_SUCCESS);
    ASSERT_EQ(tk::regionFromMask(&picture, nullptr, mask.get(), 1), TK_SUCCESS);
    ASSERT_EQ(tk::freeBitmap(&picture), TK_SUCCESS);
    EXPECT_FALSE(tk_has_region(&picture));
    EXPECT_EQ(tk_live_bitmap_count(), live + 1);  // the mask only
}

TEST(Display, CompatibleBitmapArrivesAs24BitColour) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    // Made from the screen DC, not from the memory DC: a new memory DC holds a 1 x 1 monochrome
    // bitmap, and a bitmap compatible with that would have no colour.
    HBITMAP device = CreateCompatibleBitmap(screen, 7, 5);
    HDC memoryDc = CreateCompatibleDC(screen);
    ASSERT_NE(device, nullptr);
    HGDIOBJ previous = SelectObject(memoryDc, device);
    // Red encodes the column (0 to 180) and green the row (0 to 200), so every pixel differs and
    // swapped rows, columns or channels show up. Blue stays between 190 and 200, and no channel
    // leaves the byte range.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) SetPixel(memoryDc, x, y, RGB(x * 30, y * 50, 200 - x - y));
    // Taking the bitmap out of the DC must come before the conversion: GDI lets a bitmap be
    // selected into one DC at a time, and GetDIBits requires that it is selected into none.
    SelectObject(memoryDc, previous);
    DeleteDC(memoryDc);

    Bitmap picture;
    ASSERT_EQ(tk::convertDeviceBitmap(screen, picture.get(), 164, device, nullptr), TK_SUCCESS);
    EXPECT_EQ(picture->BitsPerPixel, 24);
    EXPECT_EQ(picture->Order, TK_ORDER_BGR);
    EXPECT_EQ(picture->ViewPerspective, TK_TOP_LEFT);
    EXPECT_EQ(picture->Width, 7);
    EXPECT_EQ(picture->Height, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(rgbAt(picture.handle, x, y), rgb(x * 30, y * 50, 200 - x - y))
                << x << "," << y;
    DeleteObject(device);
    ReleaseDC(nullptr, screen);
}

TEST(Display, MonochromeBitmapArrivesAsOneBitWithItsTwoColours) {
    // 10 x 2, rows padded to 2 bytes: row 0 = 1010 0000 11, row 1 = 0101 1111 00.
    const uint8_t bits[8] = {0xA0, 0xC0, 0x5F, 0x00};
    // Ten 1-bit pixels need two bytes, so the two rows use the first four bytes of the array.
    HBITMAP device = CreateBitmap(10, 2, 1, 1, bits);
    ASSERT_NE(device, nullptr);
    Bitmap picture;
    ASSERT_EQ(tk::convertDeviceBitmap(nullptr, picture.get(), 164, device, nullptr), TK_SUCCESS);
    EXPECT_EQ(picture->BitsPerPixel, 1);
    RGBQUAD palette[2];
    ASSERT_EQ(tk_get_palette(picture.get(), palette, 2), 2u);
    // A clear bit stands for entry 0, black, and a set bit for entry 1, white. Only red is looked
    // at here; the loop below compares whole colours.
    EXPECT_EQ(palette[0].rgbRed, 0);
    EXPECT_EQ(palette[1].rgbRed, 255);
    const char *rows[2] = {"1010000011", "0101111100"};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(rgbAt(picture.handle, x, y), rows[y][x] == '1' ? 0xFFFFFFu : 0u)
                << x << "," << y;
    DeleteObject(device);
}

TEST(Display, DeviceBitmapsOfOtherDepthsArriveAs24BitColour) {
    // 3 x 2 device bitmaps, rows padded to 2 bytes: 8 bits (a gray ramp on
    // this display), 16 bits (5-5-5) and 24 bits (B, G, R).
    const struct {
        UINT bits;
        // Three pixels take 3 bytes padded to 4, 6 bytes without padding, or 9 bytes padded to 10.
        // In the 16-bit case the bytes 00 7C form 0x7C00, full red, and 1F 00 form 0x001F, full
        // blue. In the 24-bit case 3, 2, 1 is blue, green, red and so reads as 0x010203.
        std::vector<uint8_t> rows;
        uint32_t topLeft, bottomRight;
    } cases[] = {
        {8, {0, 128, 255, 0, 10, 20, 30, 0}, rgb(0, 0, 0), rgb(30, 30, 30)},
        {16, {0x00, 0x7C, 0, 0, 0, 0, 0, 0, 0, 0, 0x1F, 0x00}, rgb(255, 0, 0), rgb(0, 0, 255)},
        {24, {3, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 4, 0}, 0x010203u, 0x040506u},
    };
    for (const auto &c : cases) {
        HBITMAP device = CreateBitmap(3, 2, 1, c.bits, c.rows.data());
        ASSERT_NE(device, nullptr);
        Bitmap picture;
        ASSERT_EQ(tk::convertDeviceBitmap(nullptr, picture.get(), 164, device, nullptr), TK_SUCCESS)
            << c.bits;
        EXPECT_EQ(picture->BitsPerPixel, 24);
        EXPECT_EQ(rgbAt(picture.handle, 0, 0), c.topLeft) << c.bits;
        // The last pixel of the second row is found only if the row padding was counted correctly.
        EXPECT_EQ(rgbAt(picture.handle, 2, 1), c.bottomRight) << c.bits;
        DeleteObject(device);
    }
}

TEST(Display, GarbageAndDeletedDeviceBitmapsAreRefused) {
    HBITMAP device = CreateBitmap(4, 4, 1, 1, nullptr);
    ASSERT_NE(device, nullptr);
    // The variable keeps its value but no longer names a GDI object, which gives the loop below a
    // stale handle beside a made-up one and a null one.
    DeleteObject(device);
    Bitmap picture;
    tktest::makePattern24(picture.get(), 2, 2);
    // Kept to show that the picture's memory is not exchanged for new memory by a conversion that
    // then fails.
    const uint32_t id = picture->MemoryId;
    for (HBITMAP bad :
         {device, reinterpret_cast<HBITMAP>(uintptr_t(0x12345678)), static_cast<HBITMAP>(nullptr)})
        EXPECT_EQ(tk::convertDeviceBitmap(nullptr, picture.get(), 164, bad, nullptr),
                  TK_ERR_INVALID_PARAM);
    // A failed conversion leaves the handle's picture alone.
    EXPECT_EQ(picture->MemoryId, id);
    EXPECT_TRUE(tk_has_bitmap(picture.get()));
}

TEST(Display, RegionFromARectangleIsCutToThePicture) {
    Bitmap picture;
    tktest::makePattern24(picture.get(), 5, 4);
    // The right and bottom edges are exclusive, so the rectangle covers x from -2 to 2 and y from
    // 1 to 8. Cut to the 5 x 4 picture, that leaves x from 0 to 2 and y from 1 to 3.
    const RECT rect{-2, 1, 3, 9};
    ASSERT_EQ(tk::regionFromRect(picture.get(), nullptr, &rect, 1), TK_SUCCESS);
    // The loops run past the picture on all sides, since a point outside it must give false and
    // not an error.
    for (int32_t y = -1; y < 6; ++y)
        for (int32_t x = -3; x < 7; ++x)
            EXPECT_EQ(tk_region_contains(picture.get(), x, y), x >= 0 && x < 3 && y >= 1 && y < 4)
                << x << "," << y;
    const RECT inverted{3, 3, 1, 1};
    EXPECT_EQ(tk::regionFromRect(picture.get(), nullptr, &inverted, 1), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::regionFromRect(picture.get(), nullptr, nullptr, 1), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::regionFromRect(picture.get(), nullptr, &rect, 2), TK_ERR_INVALID_PARAM);
    EXPECT_TRUE(tk_region_contains(picture.get(), 0, 1));  // the earlier region stays
    Bitmap empty;
    EXPECT_EQ(tk::regionFromRect(empty.get(), nullptr, &rect, 1), TK_ERR_NO_BITMAP);
}

TEST(Display, RegionFromAColourTakesEveryPixelThatShowsIt) {
    // A palette picture: two entries of the same colour both count.
    RGBQUAD palette[16] = {};
    // RGBQUAD lists blue first, so 30, 20, 10 is the colour RGB(10, 20, 30) asked for below. Entry
    // 5 is pure red, which later gives the fill an exact match.
    palette[2] = RGBQUAD{30, 20, 10, 0};
    palette[7] = RGBQUAD{30, 20, 10, 0};
    palette[5] = RGBQUAD{0, 0, 255, 0};
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(picture.get(), 4, 2, 4, TK_ORDER_BGR, TK_BOTTOM_LEFT, palette));
    const uint8_t indices[2][4] = {{2, 5, 7, 5}, {5, 5, 2, 0}};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) tk::putIndex(picture.row(y), x, 4, indices[y][x]);
    ASSERT_EQ(tk::regionFromColor(picture.get(), nullptr, RGB(10, 20, 30), 1), TK_SUCCESS);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(tk_region_contains(picture.get(), x, y),
                      indices[y][x] == 2 || indices[y][x] == 7)
                << x << "," << y;
    // Painting the colour over, as saving does: region, fill, free.
    ASSERT_EQ(tk::fillBitmap(picture.get(), RGB(255, 0, 0)), TK_SUCCESS);
    // The region must last until the fill is done. A fill without one covers the whole picture,
    // and pixel (3, 1), which has index 0, would not stay black.
    ASSERT_EQ(tk::freeRegion(picture.get()), TK_SUCCESS);
    EXPECT_EQ(rgbAt(picture.handle, 0, 0), rgb(255, 0, 0));
    EXPECT_EQ(rgbAt(picture.handle, 3, 1), 0u);

    // No pixel of the colour: an empty region, which paints nothing.
    ASSERT_EQ(tk::regionFromColor(picture.get(), nullptr, RGB(1, 1, 1), 1), TK_SUCCESS);
    // An empty region differs from no region: it still exists and blocks all painting, whereas
    // without a region a fill reaches every pixel.
    EXPECT_TRUE(tk_has_region(picture.get()));
    EXPECT_FALSE(tk_region_contains(picture.get(), 3, 1));
    EXPECT_EQ(tk::regionFromColor(picture.get(), nullptr, RGB(1, 1, 1), 0), TK_ERR_INVALID_PARAM);
}

TEST(Display, PaintPaletteHoldsThePicturesColoursOrAHalftone) {
    HDC screen = GetDC(nullptr);
    RGBQUAD colors[16] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {9, 9, 9, 0}};
    Bitmap indexed, colour, empty;
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(indexed.get(), 3, 3, 4, TK_ORDER_BGR, TK_TOP_LEFT, colors));
    // The 4-bit palette has room for 16 entries, but only the used ones may reach the paint
    // palette, hence the count of 4 below although 256 are asked for.
    indexed->ColorsUsed = 4;
    tktest::makePattern24(colour.get(), 3, 3);

    HPALETTE own = tk::makePaintPalette(screen, indexed.get());
    ASSERT_NE(own, nullptr);
    PALETTEENTRY entries[256];
    ASSERT_EQ(GetPaletteEntries(own, 0, 256, entries), 4u);
    EXPECT_EQ(entries[0].peRed, 255);
    EXPECT_EQ(entries[2].peBlue, 255);
    EXPECT_EQ(entries[3].peGreen, 9);

    // A 24-bit picture has no palette of its own to copy, so it gets the full 256 halftone
    // entries.
    HPALETTE halftone = tk::makePaintPalette(screen, colour.get());
    ASSERT_NE(halftone, nullptr);
    ASSERT_EQ(GetPaletteEntries(halftone, 0, 256, entries), 256u);
    bool black = false, white = false;
    for (const PALETTEENTRY &e : entries) {
        black |= e.peRed == 0 && e.peGreen == 0 && e.peBlue == 0;
        white |= e.peRed == 255 && e.peGreen == 255 && e.peBlue == 255;
    }
    EXPECT_TRUE(black && white);

    EXPECT_EQ(tk::makePaintPalette(screen, empty.get()), nullptr);
    EXPECT_EQ(tk::makePaintPalette(screen, nullptr), nullptr);
    // The caller owns the palettes it receives and has to delete them.
    DeleteObject(own);
    DeleteObject(halftone);
    ReleaseDC(nullptr, screen);
}

TEST(Display, TheDisplayModeChangesUnderItsMaskOnly) {
    // The checks in this test are all EXPECT, so a failed one still lets the test run on to the
    // restore in its last line.
    const uint32_t saved = tk::getDisplayMode();
    tk::setDisplayMode(0xFFFFFFFFu, 0x12345678u);
    EXPECT_EQ(tk::getDisplayMode(), 0x12345678u);
    EXPECT_EQ(tk::setDisplayMode(0x600, 0x200), TK_SUCCESS);
    // Bits under the mask come from the value and the others stay: 0x12345678 loses 0x600 and
    // gains 0x200, which gives 0x12345278. The next call adds 0x22 and gives 0x1234527A.
    EXPECT_EQ(tk::getDisplayMode(), (0x12345678u & ~0x600u) | 0x200u);
    tk::setDisplayMode(0x22, 0xFFFFFFFFu);  // value bits outside the mask are ignored
    EXPECT_EQ(tk::getDisplayMode(), (0x12345678u & ~0x600u) | 0x200u | 0x22u);

    // Several threads each flipping their own bit lose none of the others'.
    tk::setDisplayMode(0xFFFFFFFFu, 0);
    std::vector<std::thread> threads;
    for (uint32_t bit = 0; bit < 8; ++bit)
        threads.emplace_back([bit] {
            // The count is odd, so the last round has i = 20000 and sets the bit; eight threads
            // therefore end at 0xFF. If reading and writing the mode were not one atomic step, a
            // thread could write back an old copy of another thread's bit.
            for (int i = 0; i < 20001; ++i) tk::setDisplayMode(1u << bit, (i % 2) ? 0 : 1u << bit);
        });
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(tk::getDisplayMode(), 0xFFu);
    tk::setDisplayMode(0xFFFFFFFFu, saved);
}

}  // namespace
