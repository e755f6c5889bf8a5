// Locking a surface's pixels through the public surface.h: the pixels and
// layout that the context paints into, kept alive by the lock, and nothing
// for handles that are not live.
#include <gtest/gtest.h>

#include <cstring>

#include "platform_fixtures.h"
#include "surface.h"

using namespace platformtest;

namespace {

TEST(SurfaceLock, GivesTheContextsPixelsAndLayout) {
    Canvas canvas(5, 3);
    SetPixel(canvas.dc(), 4, 2, RGB(10, 20, 30));
    SurfacePixels pixels;
    ASSERT_TRUE(LockDcPixels(canvas.dc(), &pixels));
    EXPECT_EQ(pixels.width, 5);
    EXPECT_EQ(pixels.height, 3);
    EXPECT_EQ(pixels.bitsPerPixel, 32);
    EXPECT_EQ(pixels.redMask, 0xFF0000u);
    EXPECT_EQ(pixels.blueMask, 0xFFu);
    EXPECT_GE(pixels.stride, 5 * 4);
    const uint8_t *p = pixels.pixels + 2 * pixels.stride + 4 * 4;
    EXPECT_EQ(p[0], 30);  // B, G, R
    EXPECT_EQ(p[2], 10);
    // A write through the lock is what the context shows.
    pixels.pixels[0] = 99;
    EXPECT_EQ(GetPixel(canvas.dc(), 0, 0), RGB(1, 2, 99));

    // The bitmap's own lock sees the same memory.
    SurfacePixels bitmap;
    ASSERT_TRUE(LockBitmapPixels(canvas.bitmap(), &bitmap));
    EXPECT_EQ(bitmap.pixels, pixels.pixels);
    UnlockSurfacePixels(&bitmap);
    UnlockSurfacePixels(&pixels);
    EXPECT_EQ(pixels.pixels, nullptr);
    UnlockSurfacePixels(&pixels);  // harmless twice
}

TEST(SurfaceLock, TheLockOutlivesTheBitmap) {
    const uint8_t rows[4] = {0x80, 0, 0, 0};  // 2 x 2, rows padded to 2 bytes
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, rows);
    ASSERT_NE(mono, nullptr);
    SurfacePixels pixels;
    ASSERT_TRUE(LockBitmapPixels(mono, &pixels));
    EXPECT_EQ(pixels.bitsPerPixel, 1);
    ASSERT_EQ(pixels.colorCount, 2);
    EXPECT_EQ(pixels.colors[4], 255);  // entry 1 is white
    EXPECT_TRUE(DeleteObject(mono));
    EXPECT_EQ(pixels.pixels[0] & 0x80, 0x80);  // still readable
    UnlockSurfacePixels(&pixels);
}

TEST(SurfaceLock, RefusesWhatIsNotLive) {
    Canvas canvas(2, 2);
    SurfacePixels pixels;
    pixels.width = 7;
    EXPECT_FALSE(LockDcPixels(reinterpret_cast<HDC>(canvas.bitmap()), &pixels));
    EXPECT_EQ(pixels.width, 0);
    EXPECT_FALSE(LockBitmapPixels(reinterpret_cast<HBITMAP>(canvas.dc()), &pixels));
    EXPECT_FALSE(LockDcPixels(nullptr, &pixels));
    EXPECT_FALSE(LockDcPixels(canvas.dc(), nullptr));
}

}  // namespace
