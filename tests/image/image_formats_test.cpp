// loadFile on pictures that another program wrote (the bundled samples were
// made with ImageMagick), one of each format: sizes, depths, frame counts,
// alpha and pixels compared with that program's own reading of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "extImage.h"
#include "toolkit.h"

namespace {

// A position counted from the top left, and the colour expected there, each channel from 0 to 255.
struct Pixel {
    int x, y;
    int r, g, b, a;
};

struct FormatCase {
    const char *file;
    int width, height;
    int fileBits;  // GetBpp: the file's own depth
    int format;
    long frames;
    bool animated;
    bool alphaMask;  // the alpha step made a mask
    // Wider for the lossy formats, 6 for the JPEG and 3 for the WebP; the others need at most 2.
    int tolerance;   // per channel
    Pixel pixels[3];
};

// Every row samples the same three points, and the farthest, (40, 33), still fits the smallest
// picture of 64 x 64. A new sample has to be at least 41 x 34 to use them.
const FormatCase kCases[] = {
    {"landscape.jpg",
     320,
     200,
     24,
     TK_FMT_JPEG,
     1,
     false,
     false,
     6,
     {{0, 0, 40, 131, 158, 255}, {17, 9, 32, 152, 187, 255}, {40, 33, 80, 143, 161, 255}}},
    {"badge.png",
     160,
     120,
     32,
     TK_FMT_PNG,
     1,
     false,
     true,
     2,
     {{0, 0, 255, 0, 0, 0}, {17, 9, 235, 0, 19, 0}, {40, 33, 184, 0, 70, 103}}},
    {"traffic.gif",
     64,
     64,
     8,
     TK_FMT_GIF,
     3,
     true,
     false,
     1,
     {{0, 0, 255, 0, 0, 255}, {17, 9, 255, 0, 0, 255}, {40, 33, 255, 0, 0, 255}}},
    {"tiles.tif",
     200,
     150,
     48,
     TK_FMT_TIFF,
     1,
     false,
     false,
     2,
     {{0, 0, 255, 255, 0, 255}, {17, 9, 247, 239, 7, 255}, {40, 33, 226, 198, 28, 255}}},
    {"plasma.webp",
     240,
     160,
     24,
     TK_FMT_WEBP,
     1,
     false,
     false,
     3,
     {{0, 0, 106, 129, 128, 255}, {17, 9, 94, 142, 126, 255}, {40, 33, 103, 69, 110, 255}}},
    {"checker.bmp",
     96,
     64,
     24,
     TK_FMT_BMP,
     1,
     false,
     false,
     1,
     {{0, 0, 153, 153, 153, 255}, {17, 9, 102, 102, 102, 255}, {40, 33, 153, 153, 153, 255}}},
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, LoadFileGivesTheFilesPicture) {
    const FormatCase &c = GetParam();
    const std::string path = std::string(EXTIMAGE_SOURCE_DIR) + "/samples/" + c.file;
    extImage image;
    ASSERT_EQ(image.loadFile(WideString(path).get(), 0), 1);
    EXPECT_EQ(image.GetWidth(), c.width);
    EXPECT_EQ(image.GetHeight(), c.height);
    // The depth is the file's own, 8 for the GIF and 48 for the TIFF, so it says nothing about the
    // depth of the loaded bitmap.
    EXPECT_EQ(image.GetBpp(), c.fileBits);
    EXPECT_EQ(image.fileInfo.Format, c.format);
    EXPECT_EQ(image.GetNumFrames(), c.frames);
    EXPECT_EQ(image.IsAnimate(), c.animated);
    // The mask and the paint region come together: badge.png must have both, the other samples
    // neither.
    EXPECT_EQ(tk_has_bitmap(&image.alphaBitmap), c.alphaMask);
    EXPECT_EQ(tk_has_region(&image.bitmap), c.alphaMask);
    for (const Pixel &p : c.pixels) {
        uint32_t argb = 0;
        ASSERT_TRUE(tk_get_pixel(&image.bitmap, p.x, p.y, &argb));
        // The pixel is packed as 0xAARRGGBB: badge.png at (17, 9) is expected near 0x00EB0013,
        // which gives 235, 0 and 19. The casts to int let the differences below go negative before
        // abs.
        const int r = int((argb >> 16) & 0xFF), g = int((argb >> 8) & 0xFF), b = int(argb & 0xFF);
        EXPECT_LE(std::abs(r - p.r), c.tolerance) << p.x << "," << p.y;
        EXPECT_LE(std::abs(g - p.g), c.tolerance) << p.x << "," << p.y;
        EXPECT_LE(std::abs(b - p.b), c.tolerance) << p.x << "," << p.y;
        // Goes by the loaded bitmap, not the file: without 32 bits per pixel there is no stored
        // alpha to compare.
        if (image.bitmap.BitsPerPixel == 32) {
            const int a = int(argb >> 24);
            EXPECT_LE(std::abs(a - p.a), c.tolerance) << p.x << "," << p.y;
        }
    }
    if (c.alphaMask) {
        // Opaque enough pixels lie inside the paint region, clear ones outside.
        EXPECT_FALSE(tk_region_contains(&image.bitmap, 0, 0));
        // The middle of badge.png, (80, 60), must be painted, while its corner has alpha 0 and
        // must not be.
        EXPECT_TRUE(tk_region_contains(&image.bitmap, c.width / 2, c.height / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, Formats, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             // Test names may not contain a dot, so landscape.jpg runs as
                             // landscape_jpg. Names must also stay unique, so two samples may not
                             // differ only in a dot and an underscore.
                             std::string name = info.param.file;
                             for (char &ch : name)
                                 if (ch == '.') ch = '_';
                             return name;
                         });

}  // namespace
