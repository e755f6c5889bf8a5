// The library's loads keep the stored pixels of a photo taken with the
// camera turned; a job opened as shown turns them upright, and a thumbnail
// file is always upright.
#include <gtest/gtest.h>

#include <string>

#include "extImage.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00;

// The colour of a pixel as 0xRRGGBB, its channels rounded to 0 or 255 (the
// fixtures' blocks hold only those).
uint32_t blockColour(const struct_TK_Bitmap &bitmap, int32_t x, int32_t y) {
    uint32_t argb = 0;
    if (!tk_get_pixel(&bitmap, x, y, &argb)) return 0xFFFFFFFF;
    uint32_t rounded = 0;
    for (int shift = 0; shift < 24; shift += 8)
        if (((argb >> shift) & 0xFF) >= 128) rounded |= 0xFFu << shift;
    return rounded;
}

TEST(ImageOrientation, LoadsKeepTheStoredPixelsUnlessTheJobAsksForThemShown) {
    WideString path(testsupport::dataPath("orientation/orientation_6.jpg"));
    extImage stored;
    ASSERT_EQ(stored.loadFile(path.get(), 0), 1);
    EXPECT_EQ(stored.GetWidth(), 24);
    EXPECT_EQ(stored.GetHeight(), 32);
    // The camera lay on its left side: the stored top left is the shown top right.
    EXPECT_EQ(blockColour(stored.bitmap, 2, 2), kGreen);
    int width = 0, height = 0;
    EXPECT_EQ(stored.GetImageInfo(path.get(), &width, &height), 1);
    EXPECT_EQ(width, 24);

    const TkSource job(path.get(), TK_LOAD_AS_SHOWN);
    extImage shown, sized;
    ASSERT_EQ(shown.loadFile(path.get(), 0), 1);
    EXPECT_EQ(shown.GetWidth(), 32);
    EXPECT_EQ(shown.GetHeight(), 24);
    EXPECT_EQ(blockColour(shown.bitmap, 2, 2), kRed);
    ASSERT_EQ(sized.loadFileByResize(path.get(), 16, 12), 1);
    EXPECT_EQ(sized.GetWidth(), 16);
    EXPECT_EQ(sized.GetHeight(), 12);
    EXPECT_EQ(blockColour(sized.bitmap, 2, 2), kRed);
}

TEST(ImageOrientation, ThumbnailFilesAreUpright) {
    testsupport::ScratchDir dir;
    for (const char *name : {"orientation_5.webp", "orientation_8.jpg", "orientation_7.tif"}) {
        WideString from(testsupport::dataPath(std::string("orientation/") + name));
        WideString to(dir.file(std::string(name) + ".png"));
        extImage maker;
        ASSERT_EQ(maker.MakeThumbNailFile(from.get(), to.get(), 16, 12, TK_FMT_PNG, 0), 1) << name;
        extImage thumb;
        ASSERT_EQ(thumb.loadFile(to.get(), 0), 1) << name;
        EXPECT_EQ(thumb.GetWidth(), 16) << name;
        EXPECT_EQ(thumb.GetHeight(), 12) << name;
        EXPECT_EQ(blockColour(thumb.bitmap, 2, 2), kRed) << name;
        EXPECT_EQ(blockColour(thumb.bitmap, 13, 2), kGreen) << name;
    }
}

}  // namespace
