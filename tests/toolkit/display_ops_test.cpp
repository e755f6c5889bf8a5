// Display module: paint regions from masks and pictures from device bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/display_operations.h"
#include "file/file_operations.h"
#include "kernel/kernel_operations.h"
#include "platform.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

TEST(Display, RegionFromMaskTakesLevelsOf128AndMore) {
    Bitmap picture, mask;
    tktest::makePattern24(picture.get(), 5, 4);
    // A bottom-up mask: its rows are still counted from the top.
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(mask.get(), 5, 4, 8, TK_ORDER_GRAY, TK_BOTTOM_LEFT));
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
    std::memset(maskMemory->pixels, 0, mask->Size);
    mask.row(2)[2] = 200;
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    EXPECT_FALSE(tk_region_contains(picture.get(), 0, 0));
    EXPECT_TRUE(tk_region_contains(picture.get(), 2, 2));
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
    std::memset(mask.row(1), 0, 3 * 3);  // pixels 0-2 of row 1 black
    ASSERT_EQ(tk::regionFromMask(picture.get(), nullptr, mask.get(), 1), TK_SUCCESS);
    EXPECT_TRUE(tk_region_contains(picture.get(), 2, 2));
    EXPECT_FALSE(tk_region_contains(picture.get(), 1, 1));
    EXPECT_FALSE(tk_region_contains(picture.get(), 5, 5));
}

TEST(Display, FreeingABitmapFreesItsRegion) {
    const uint32_t live = tk_live_bitmap_count();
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
    HBITMAP device = CreateCompatibleBitmap(screen, 7, 5);
    HDC memoryDc = CreateCompatibleDC(screen);
    ASSERT_NE(device, nullptr);
    HGDIOBJ previous = SelectObject(memoryDc, device);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) SetPixel(memoryDc, x, y, RGB(x * 30, y * 50, 200 - x - y));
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
    HBITMAP device = CreateBitmap(10, 2, 1, 1, bits);
    ASSERT_NE(device, nullptr);
    Bitmap picture;
    ASSERT_EQ(tk::convertDeviceBitmap(nullptr, picture.get(), 164, device, nullptr), TK_SUCCESS);
    EXPECT_EQ(picture->BitsPerPixel, 1);
    RGBQUAD palette[2];
    ASSERT_EQ(tk_get_palette(picture.get(), palette, 2), 2u);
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
        EXPECT_EQ(rgbAt(picture.handle, 2, 1), c.bottomRight) << c.bits;
        DeleteObject(device);
    }
}

TEST(Display, GarbageAndDeletedDeviceBitmapsAreRefused) {
    HBITMAP device = CreateBitmap(4, 4, 1, 1, nullptr);
    ASSERT_NE(device, nullptr);
    DeleteObject(device);
    Bitmap picture;
    tktest::makePattern24(picture.get(), 2, 2);
    const uint32_t id = picture->MemoryId;
    for (HBITMAP bad :
         {device, reinterpret_cast<HBITMAP>(uintptr_t(0x12345678)), static_cast<HBITMAP>(nullptr)})
        EXPECT_EQ(tk::convertDeviceBitmap(nullptr, picture.get(), 164, bad, nullptr),
                  TK_ERR_INVALID_PARAM);
    // A failed conversion leaves the handle's picture alone.
    EXPECT_EQ(picture->MemoryId, id);
    EXPECT_TRUE(tk_has_bitmap(picture.get()));
}

}  // namespace
