// The geometry and tone members on real pictures through the real toolkit:
// the pixels each leaves, at every depth where the depth matters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "extImage.h"
#include "kernel/bitmap_store.h"
#include "kernel/pixel_convert.h"
#include "toolkit.h"

namespace {

// Builds small bitmaps in memory, hands them to an extImage, runs its members and compares the
// pixels they leave. make24 fills a 24-bit source, give converts it into image.bitmap and fills in
// the fields around it, and colorAt and cornersOf read the result back through the toolkit. One
// test loads a photo from disk instead. A source bitmap is zeroed before make24 and stays the
// test's own, so the test frees it at the end.
constexpr int kMarker = 0x12348765;
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF,
                   kGray = 0x808080, kBlack = 0;

// The mask drops the alpha byte, so pictures with and without alpha compare alike. A failed read
// gives 0xFFFFFFFF, which a masked colour cannot equal, so it shows up as a mismatch against an
// expected 24-bit colour.
uint32_t colorAt(const extImage &image, int x, int y) {
    uint32_t argb = 0;
    if (!tk_get_pixel(&image.bitmap, x, y, &argb)) return 0xFFFFFFFFu;
    return argb & 0xFFFFFF;
}

// A 24-bit picture (top row first) whose pixel (x, y) is colour(x, y).
template <class Colour>
void make24(struct_TK_Bitmap *bitmap, int width, int height, Colour colour) {
    // A fatal assertion in a helper returns from the helper alone, so callers wrap make24 and give
    // in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    ASSERT_EQ(toolkit().createBitmap(bitmap, sizeof(*bitmap), 1, width, height, 24, TK_ORDER_BGR,
                                     nullptr, TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    auto memory = tk::resolve(bitmap);
    for (int y = 0; y < height; ++y) {
        uint8_t *row = tk::displayRow(bitmap, memory, y);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            // The low byte goes first to match TK_ORDER_BGR: 0xC82832 is stored as 32, 28, C8.
            // Bits above the 24th are cut off.
            row[x * 3 + 0] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
        }
    }
}

// The object holds `source` at the given depth, as a load leaves it.
void give(extImage &image, struct_TK_Bitmap *source, int32_t depth, int32_t order) {
    // The conversion writes into the image's own bitmap and leaves the source as it was, so one
    // source can serve several depths in turn.
    ASSERT_EQ(tk::convertBitmap(&image.bitmap, source, depth, order), TK_SUCCESS);
    image.magicNumber = kMarker;
    image.fileInfo.uStructSize = sizeof(image.fileInfo);
    // The sides come from the converted bitmap, while the depth below is the one asked for.
    image.fileInfo.Width = image.bitmap.Width;
    image.fileInfo.Height = image.bitmap.Height;
    image.fileInfo.BitsPerPixel = depth;
}

struct Corners {
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

Corners cornersOf(const extImage &image) {
    // The sides are read from the bitmap at call time, so the same function works after a turn:
    // 640 x 480 reads (639, 479), and 480 x 640 reads (479, 639).
    const int w = image.bitmap.Width - 1, h = image.bitmap.Height - 1;
    return Corners{colorAt(image, 0, 0), colorAt(image, w, 0), colorAt(image, 0, h),
                   colorAt(image, w, h)};
}

// A 640 x 480 picture in gray with red, green, blue and white corners; for
// 1-bit pictures (two colours) only the top-left corner is white.
void makeCornerPicture(struct_TK_Bitmap *source, bool twoColours) {
    make24(source, 640, 480, [twoColours](int x, int y) -> uint32_t {
        // Corners of 2 x 2 pixels: few fills, the same corner pixels.
        const bool left = x < 2, top = y < 2, right = x >= 638, bottom = y >= 478;
        if (twoColours) return left && top ? kWhite : kBlack;
        if (left && top) return kRed;
        if (right && top) return kGreen;
        if (left && bottom) return kBlue;
        if (right && bottom) return kWhite;
        return kGray;
    });
}

TEST(ImageGeometry, QuarterTurnsOfEveryDepthSwapTheSidesAndMoveTheCorners) {
    // Depth 8 appears twice, once in BGR order and once in gray order.
    const struct {
        int32_t depth, order;
    } depths[] = {{1, TK_ORDER_BGR},  {4, TK_ORDER_BGR},  {8, TK_ORDER_BGR},
                  {8, TK_ORDER_GRAY}, {16, TK_ORDER_BGR}, {24, TK_ORDER_BGR},
                  {32, TK_ORDER_RGB}, {48, TK_ORDER_BGR}, {64, TK_ORDER_BGR}};
    struct_TK_Bitmap colours, twoColours;
    std::memset(&colours, 0, sizeof(colours));
    std::memset(&twoColours, 0, sizeof(twoColours));
    ASSERT_NO_FATAL_FAILURE(makeCornerPicture(&colours, false));
    ASSERT_NO_FATAL_FAILURE(makeCornerPicture(&twoColours, true));
    for (const auto &d : depths) {
        SCOPED_TRACE(d.depth);
        extImage image;
        ASSERT_NO_FATAL_FAILURE(
            give(image, d.depth == 1 ? &twoColours : &colours, d.depth, d.order));
        // Expected colours are read from the converted image, not taken from the constants,
        // because a lower depth or gray can change the colours before a turn happens.
        const Corners before = cornersOf(image);
        // Kept to show that the turns leave the file information alone: its Width stays 640 while
        // the bitmap becomes 480 wide.
        const struct_file_information info = image.fileInfo;

        image.RotateRight();
        ASSERT_EQ(image.GetWidth(), 480);
        ASSERT_EQ(image.GetHeight(), 640);
        EXPECT_EQ(image.bitmap.BitsPerPixel, d.depth);
        // The former left column is the top row, read from the bottom up.
        Corners after = cornersOf(image);
        EXPECT_EQ(after.topLeft, before.bottomLeft);
        EXPECT_EQ(after.topRight, before.topLeft);
        EXPECT_EQ(after.bottomRight, before.topRight);
        EXPECT_EQ(after.bottomLeft, before.bottomRight);

        // One turn right and two left add up to one turn left. The sides go from 480 x 640 to 640
        // x 480 and back to 480 x 640.
        image.RotateLeft();
        image.RotateLeft();
        ASSERT_EQ(image.GetWidth(), 480);
        // Now turned left once: the former right column is the top row.
        after = cornersOf(image);
        EXPECT_EQ(after.topLeft, before.topRight);
        EXPECT_EQ(after.topRight, before.bottomRight);
        EXPECT_EQ(after.bottomLeft, before.topLeft);
        EXPECT_EQ(after.bottomRight, before.bottomLeft);
        EXPECT_EQ(std::memcmp(&image.fileInfo, &info, sizeof(info)), 0);
        EXPECT_FALSE(tk_has_bitmap(&image.alphaBitmap));
    }
    toolkit().freeBitmap(&colours);
    toolkit().freeBitmap(&twoColours);
}

TEST(ImageGeometry, TurnByFortyFiveDegreesHasWhiteCorners) {
    struct_TK_Bitmap source;
    std::memset(&source, 0, sizeof(source));
    ASSERT_NO_FATAL_FAILURE(make24(&source, 64, 48, [](int, int) { return kBlue; }));
    extImage image;
    ASSERT_NO_FATAL_FAILURE(give(image, &source, 24, TK_ORDER_BGR));
    // A turn by 0 must keep the size and the blue corner. It runs first, so the 45 degree turn
    // starts from the plain picture.
    image.Rotate(0, false);
    EXPECT_EQ(image.GetWidth(), 64);
    EXPECT_EQ(colorAt(image, 0, 0), kBlue);

    image.Rotate(45, true);
    // (64 + 48) x cos 45 = 79.2, rounded up.
    EXPECT_EQ(image.GetWidth(), 80);
    EXPECT_EQ(image.GetHeight(), 80);
    const Corners after = cornersOf(image);
    EXPECT_EQ(after.topLeft, kWhite);
    EXPECT_EQ(after.topRight, kWhite);
    EXPECT_EQ(after.bottomLeft, kWhite);
    EXPECT_EQ(after.bottomRight, kWhite);
    // (40, 40) is the middle of the 80 x 80 result, which the turned picture covers whichever way
    // it went.
    EXPECT_EQ(colorAt(image, 40, 40), kBlue);
    toolkit().freeBitmap(&source);
}

TEST(ImageGeometry, FlipsTwiceGiveThePictureBack) {
    struct_TK_Bitmap source;
    std::memset(&source, 0, sizeof(source));
    // Red grows with x and green with y, so all 35 pixels differ and a misplaced one is noticed.
    // The largest values, 216 and 200, still fit a byte.
    ASSERT_NO_FATAL_FAILURE(make24(&source, 7, 5, [](int x, int y) {
        return uint32_t(x * 36) << 16 | uint32_t(y * 50) << 8 | uint32_t(x + y);
    }));
    extImage image;
    ASSERT_NO_FATAL_FAILURE(give(image, &source, 24, TK_ORDER_BGR));
    // The flips are checked singly before being undone, since a member that did nothing would also
    // give the picture back.
    image.FlipVert();
    EXPECT_EQ(colorAt(image, 0, 0), 0x00C804u);  // the former bottom-left pixel (0, 4)
    image.FlipVert();
    image.FlipHorz();
    EXPECT_EQ(colorAt(image, 0, 0), 0xD80006u);  // the former top-right pixel (6, 0)
    image.FlipHorz();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            uint32_t want = 0;
            ASSERT_TRUE(tk_get_pixel(&source, x, y, &want));
            EXPECT_EQ(colorAt(image, x, y), want & 0xFFFFFF) << x << "," << y;
        }
    toolkit().freeBitmap(&source);
}

TEST(ImageGeometry, ResampleToNothingReportsSuccessAndKeepsTheSize) {
    struct_TK_Bitmap source;
    std::memset(&source, 0, sizeof(source));
    ASSERT_NO_FATAL_FAILURE(make24(&source, 6, 4, [](int, int) { return kGreen; }));
    extImage image;
    ASSERT_NO_FATAL_FAILURE(give(image, &source, 24, TK_ORDER_BGR));
    EXPECT_TRUE(image.Resample(0, 0, 1));
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    toolkit().freeBitmap(&source);
}

TEST(ImageGeometry, IncreaseBppToEightBitsKeepsAPhotoClose) {
    const std::string path = std::string(EXTIMAGE_SOURCE_DIR) + "/samples/landscape.jpg";
    WideString wide(path);
    extImage photo;
    ASSERT_EQ(photo.loadFile(wide.get(), 0), 1);
    ASSERT_EQ(photo.bitmap.BitsPerPixel, 24);
    // The reduction works on a copy, and the 24-bit photo stays as the reference for the error
    // below.
    extImage reduced(photo);
    ASSERT_TRUE(reduced.IncreaseBpp(8));
    EXPECT_EQ(reduced.bitmap.BitsPerPixel, 8);
    EXPECT_EQ(reduced.GetWidth(), photo.GetWidth());
    // Mean absolute error of a channel: a 256-colour palette with error
    // diffusion stays within 7 of 255 on a photo (5.9 on this one).
    double total = 0;
    for (int y = 0; y < photo.GetHeight(); ++y)
        for (int x = 0; x < photo.GetWidth(); ++x) {
            const uint32_t a = colorAt(photo, x, y), b = colorAt(reduced, x, y);
            // Both channels become int before the subtraction, as unsigned values would wrap when
            // the second is larger.
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
        }
    EXPECT_LE(total / (photo.GetWidth() * photo.GetHeight() * 3.0), 7.0);

    // Despite its name the member also lowers the depth, as the 8-bit call did. A depth of 7 and
    // an object without a picture are refused.
    EXPECT_TRUE(reduced.IncreaseBpp(24));
    EXPECT_EQ(reduced.bitmap.BitsPerPixel, 24);
    EXPECT_FALSE(reduced.IncreaseBpp(7));
    extImage empty;
    EXPECT_FALSE(empty.IncreaseBpp(8));
}

TEST(ImageTone, RedEyeRemoveChangesRedPixelsInsideTheRectangleOnly) {
    struct_TK_Bitmap source;
    std::memset(&source, 0, sizeof(source));
    // Skin with two red pupils; the rectangle holds the left one.
    const auto red = [](int x, int y) { return (y == 3 && (x == 3 || x == 12)); };
    ASSERT_NO_FATAL_FAILURE(make24(
        &source, 16, 8, [&](int x, int y) -> uint32_t { return red(x, y) ? 0xC82832 : 0xDCA082; }));
    extImage image;
    ASSERT_NO_FATAL_FAILURE(give(image, &source, 24, TK_ORDER_BGR));
    image.RedEyeRemove(CRect(1, 1, 6, 6));
    // No region may stay on the bitmap afterwards, or it could limit later operations.
    EXPECT_FALSE(tk_has_region(&image.bitmap));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t now = colorAt(image, x, y);
            if (red(x, y) && x < 6) {
                // Dark, and no longer red.
                EXPECT_LT((now >> 16) & 0xFF, 10u);
                EXPECT_GT((now >> 8) & 0xFF, (now >> 16) & 0xFF);
            } else {
                // Skin inside the rectangle must stay as exact as the pixels outside it, the right
                // pupil included.
                EXPECT_EQ(now, red(x, y) ? 0xC82832u : 0xDCA082u) << x << "," << y;
            }
        }
    // A rectangle off the picture makes no region: nothing changes.
    image.RedEyeRemove(CRect(100, 100, 120, 120));
    EXPECT_EQ(colorAt(image, 12, 3), 0xC82832u);
    toolkit().freeBitmap(&source);
}

TEST(ImageTone, MembersChangeRealPictures) {
    struct_TK_Bitmap source;
    std::memset(&source, 0, sizeof(source));
    ASSERT_NO_FATAL_FAILURE(
        make24(&source, 8, 2, [](int x, int) { return uint32_t(x * 32) * 0x010101u; }));
    extImage image;
    ASSERT_NO_FATAL_FAILURE(give(image, &source, 24, TK_ORDER_BGR));
    EXPECT_TRUE(image.bright(200));  // +51 of 255
    // Column 1 starts at 32, and 32 + 51 = 83. Each step in this test works on what the one before
    // left.
    EXPECT_EQ(colorAt(image, 1, 0), 83u * 0x010101u);
    EXPECT_FALSE(image.bright(1001));
    EXPECT_TRUE(image.contrast(-1000));  // flat middle gray
    EXPECT_EQ(colorAt(image, 7, 1), 128u * 0x010101u);
    image.Concentration(CHANNEL_RED, 50);
    // The flat 128 becomes 64 in red at 50 percent, and green and blue drop to 0.
    EXPECT_EQ(colorAt(image, 0, 0), 64u << 16);
    EXPECT_TRUE(image.Smoothing(0));
    image.AntiAlias(1);
    // The picture is one flat colour by now, so smoothing edges has nothing to change.
    EXPECT_EQ(colorAt(image, 3, 1), 64u << 16);

    image.Delete();
    EXPECT_FALSE(image.Smoothing(2));
    EXPECT_FALSE(image.bright(10));
    // Without a picture contrast still reports success, unlike Smoothing and bright.
    EXPECT_TRUE(image.contrast(10));
    toolkit().freeBitmap(&source);
}

}  // namespace
