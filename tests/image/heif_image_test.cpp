// HEIC and AVIF photos through the image object: loaded, measured and
// inspected the way any other picture file is, orientation and alpha
// included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "extImage.h"
#include "toolkit.h"

namespace {

std::string heifFile(const std::string &name) {
    return std::string(EXTIMAGE_TEST_DATA) + "/heif/" + name;
}

struct PhotoCase {
    const char *file;
    int width, height, bitsPerPixel;
    bool alpha;        // the file's pixels carry alpha
    uint32_t topLeft;  // 0x00RRGGBB at a quarter of each side
};

TEST(HeifImage, PhotosLoadAndAreMeasuredAsShown) {
    // Both sides are those of the picture as shown: rotated.heic is expected at 48 x 64 with blue
    // at the top left, where quad.heic is 64 x 48 with red, so a load that ignored the orientation
    // would fail on size and colour.
    const PhotoCase cases[] = {
        {"valid/quad.heic", 64, 48, 24, false, 0xFF0000},
        {"valid/quad.avif", 64, 48, 24, false, 0xFF0000},
        {"valid/rotated.heic", 48, 64, 24, false, 0x0000FF},
        {"valid/mirrored.avif", 64, 48, 24, false, 0x00FF00},
        {"valid/alpha.avif", 64, 48, 32, true, 0xFF0000},
    };
    for (const PhotoCase &c : cases) {
        SCOPED_TRACE(c.file);
        WideString path(heifFile(c.file));
        extImage image;
        ASSERT_EQ(image.loadFile(path.get(), 0), 1);
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        EXPECT_EQ(image.GetBpp(), c.bitsPerPixel);
        EXPECT_EQ(image.GetNumFrames(), 1);
        EXPECT_FALSE(image.IsAnimate());
        EXPECT_EQ((image.fileInfo.Flags & TK_INFO_ALPHA) != 0, c.alpha);
        EXPECT_EQ(image.fileInfo.Format, TK_FMT_HEIF);
        uint32_t argb = 0;
        // A quarter of each side is well inside the top left quarter: (16, 12) in a 64 x 48
        // picture, (12, 16) in a 48 x 64 one.
        ASSERT_TRUE(tk_get_pixel(&image.bitmap, c.width / 4, c.height / 4, &argb));
        // Only blue, green and red are compared, each within 12 because the coding may be lossy:
        // for 0xFF0000, red must be at least 243 and the other two at most 12.
        for (int shift : {0, 8, 16})
            EXPECT_LE(std::abs(int((argb >> shift) & 0xFF) - int((c.topLeft >> shift) & 0xFF)), 12)
                << std::hex << argb;

        int width = 0, height = 0, bits = 0, format = 0;
        EXPECT_EQ(image.GetFileDemention(path.get(), width, height, bits, &format), 1);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bits, c.bitsPerPixel);
        EXPECT_EQ(format, TK_FMT_HEIF);
        // Cleared so that the sizes left by the previous query cannot satisfy the next checks.
        width = height = 0;
        EXPECT_EQ(image.GetImageInfo(path.get(), &width, &height), 1);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        // This overload takes no path: it answers for the picture already loaded and returns its
        // format instead of 1.
        EXPECT_EQ(image.GetImageInfo(&width, &height), TK_FMT_HEIF);
    }
}

TEST(HeifImage, TruncatedOrDamagedPhotoLeavesTheObjectEmpty) {
    const struct {
        const char *file;
        int status;
    } cases[] = {
        {"malformed/cut_in_data.heic", TK_ERR_INCOMPLETE},
        {"malformed/zeroed_data.heic", TK_ERR_FILE_FORMAT},
        {"malformed/too_many_pixels.avif", TK_ERR_NO_MEMORY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        extImage image;
        EXPECT_EQ(image.loadFile(WideString(heifFile(c.file)).get(), 0), c.status);
        EXPECT_EQ(image.GetMagicNumber(), 0);
        EXPECT_FALSE(tk_has_bitmap(&image.bitmap));
    }
}

}  // namespace
