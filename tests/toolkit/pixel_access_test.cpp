// Pixels in place: the memory a bitmap names, reached through the public
// interface, and kept alive past the handle.
#include <gtest/gtest.h>

#include "toolkit.h"

namespace {

TEST(PixelAccess, GivesTheRowsTheToolkitWroteAndOutlivesTheHandle) {
    struct_TK_Bitmap bitmap{};
    ASSERT_EQ(toolkit().createBitmap(&bitmap, sizeof(bitmap), 0, 5, 3, 24, TK_ORDER_RGB, nullptr,
                                     TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    ASSERT_EQ(toolkit().fillBitmap(&bitmap, RGB(10, 20, 30)), TK_SUCCESS);
    const TkPixelAccess pixels(&bitmap);
    ASSERT_NE(pixels.data(), nullptr);
    ASSERT_EQ(pixels.size(), size_t(bitmap.BytesPerLine) * 3);
    const uint8_t *last = pixels.data() + 2 * bitmap.BytesPerLine + 4 * 3;
    EXPECT_EQ(last[0], 10);
    EXPECT_EQ(last[1], 20);
    EXPECT_EQ(last[2], 30);
    // Written in place, read back by the toolkit.
    pixels.data()[0] = 200;
    uint32_t argb = 0;
    ASSERT_TRUE(tk_get_pixel(&bitmap, 0, 0, &argb));
    EXPECT_EQ((argb >> 16) & 0xFF, 200u);

    const uint32_t live = tk_live_bitmap_count();
    toolkit().freeBitmap(&bitmap);
    EXPECT_FALSE(tk_has_bitmap(&bitmap));
    EXPECT_EQ(tk_live_bitmap_count(), live - 1);
    // The freed handle's memory is still the access's to read.
    EXPECT_EQ(last[2], 30);
}

TEST(PixelAccess, HandleWithoutMemoryGivesNone) {
    struct_TK_Bitmap empty{};
    const TkPixelAccess none(&empty);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_EQ(none.size(), 0u);
    const TkPixelAccess null(nullptr);
    EXPECT_EQ(null.data(), nullptr);
}

}  // namespace
