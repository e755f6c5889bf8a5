// Saving with the real toolkit: the transparent colour painted white in the
// file and in the object, animated pictures saved unchanged, a second
// attempt at another depth, the in-memory BMP of GetBits, and saves that
// fail leaving the existing file whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "extImage.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using testsupport::Bytes;

// Saves a small computed picture to a scratch folder or a memory block, then reads the result back
// and compares pixels, header fields and return codes. The picture and the expected values come
// from the same colour formula, so a mismatch points to the save and not to a separate table of
// pixels. Files are read back through the toolkit's own loader, while the BMP header is also
// checked byte by byte. The failure tests start with a file already in place and compare its bytes
// afterwards.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int32_t kWidth = 13, kHeight = 5;  // rows of 39 bytes, padded to 40

// Blue-green shades with red in every pixel where (x + y) % 4 == 0.
bool isRed(int32_t x, int32_t y) { return (x + y) % 4 == 0; }
uint32_t shadeAt(int32_t x, int32_t y) {  // 0x00RRGGBB, never red
    // Over this size green runs from 0 to 12 * 9 = 108 and blue from 100 to 180, so neither spills
    // into the next byte. Red stays 0, which keeps a shade from ever matching kRed.
    return uint32_t(x * 9) << 8 | uint32_t(100 + y * 20);
}
uint32_t expectedAt(int32_t x, int32_t y) { return isRed(x, y) ? 0xFF0000u : shadeAt(x, y); }

// Uses fatal assertions, which merely return from this function. Callers wrap it in
// ASSERT_NO_FATAL_FAILURE so that a test does not go on with a half-made picture.
void makePicture(extImage &image, int32_t bits = 24) {
    ASSERT_EQ(toolkit().createBitmap(&image.bitmap, 164, 1, kWidth, kHeight, bits, TK_ORDER_BGR,
                                     nullptr, TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    // The pixels come from a 24-bit picture copied in at the object's depth.
    struct_TK_Bitmap source;
    std::memset(&source, 0, sizeof(source));
    // Each row takes 13 * 3 = 39 bytes plus one of padding, hence the 40 here and in the address
    // of each pixel.
    std::vector<uint8_t> rows(size_t(kHeight) * 40, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t c = expectedAt(x, y);
            uint8_t *p = rows.data() + size_t(y) * 40 + size_t(x) * 3;
            // The low byte of 0x00RRGGBB is blue, so the bytes land in the order blue, green, red,
            // as TK_ORDER_BGR asks.
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    ASSERT_EQ(toolkit().createBitmap(&source, 164, 1, kWidth, kHeight, 24, TK_ORDER_BGR, nullptr,
                                     TK_TOP_LEFT, rows.data(), uint32_t(rows.size())),
              TK_SUCCESS);
    // The copy fills the object's bitmap at whatever depth it was created with, so one 24-bit
    // source serves the 24, 32 and 48-bit tests.
    ASSERT_EQ(toolkit().bitmapCopy(&image.bitmap, &source), TK_SUCCESS);
    toolkit().freeBitmap(&source);
    // The bitmap was filled directly and not by loading a file, so the object has to be marked as
    // loaded by hand.
    image.magicNumber = extImage::kLoadedMarker;
}

uint32_t rgbAt(const struct_TK_Bitmap &bitmap, int32_t x, int32_t y) {
    uint32_t argb = 0;
    // A pixel that cannot be read is reported as a failure and comes back as black, since argb
    // starts at 0.
    EXPECT_TRUE(tk_get_pixel(&bitmap, x, y, &argb));
    // Drops the top byte, so pictures with and without alpha compare alike.
    return argb & 0xFFFFFF;
}

struct Loaded {
    struct_TK_Bitmap bitmap;
    struct_file_information info;
    int status;
    Loaded(const std::string &path) {
        std::memset(&bitmap, 0, sizeof(bitmap));
        std::memset(&info, 0, sizeof(info));
        // Has to come after the memset, which would wipe it.
        info.uStructSize = sizeof(info);
        // The status is stored for the test to check, because googletest's fatal assertions cannot
        // be used in a constructor.
        status = toolkit().loadFile(WideString(path).get(), &bitmap, 164, 0, TK_ORDER_BGR, nullptr,
                                    &info);
    }
    // Runs after a failed load too; the zeroing in the constructor means the bitmap then holds no
    // stray values.
    ~Loaded() { toolkit().freeBitmap(&bitmap); }
};

CStringT widePath(const std::string &path) { return CStringT(path.c_str()); }

TEST(Saving, TransparentColourIsSavedWhiteAndStaysWhite) {
    testsupport::ScratchDir dir;
    extImage image;
    ASSERT_NO_FATAL_FAILURE(makePicture(image));
    image.SetTransColor(kRed);
    const std::string path = dir.file("painted.bmp");
    ASSERT_EQ(image.SaveEx(widePath(path), TK_FMT_BMP), TK_FMT_BMP);
    Loaded file(path);
    ASSERT_EQ(file.status, TK_SUCCESS);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // One expectation covers the file and the object, because the painting is done on the
            // object's own pixels and is not undone after the save.
            const uint32_t want = isRed(x, y) ? 0xFFFFFFu : shadeAt(x, y);
            EXPECT_EQ(rgbAt(file.bitmap, x, y), want) << x << "," << y;
            EXPECT_EQ(rgbAt(image.bitmap, x, y), want) << x << "," << y;
        }
    EXPECT_NE(image.bitmap.Flags & TK_BITMAP_TRANSPARENT, 0u);
    EXPECT_EQ(image.bitmap.TransparentColor, kRed);
    // The region made for the fill must not stay on the picture, where it would limit later
    // operations.
    EXPECT_FALSE(tk_has_region(&image.bitmap));
}

TEST(Saving, AnimatedPictureIsSavedUnchanged) {
    testsupport::ScratchDir dir;
    extImage image;
    ASSERT_NO_FATAL_FAILURE(makePicture(image));
    image.SetTransColor(kRed);
    // This flag alone separates the test from the one above: the transparent colour is set as
    // before, yet red must stay red in both places.
    image.animate = true;
    const std::string path = dir.file("unchanged.png");
    ASSERT_EQ(image.SaveEx(widePath(path), TK_FMT_PNG), TK_FMT_PNG);
    Loaded file(path);
    ASSERT_EQ(file.status, TK_SUCCESS);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            EXPECT_EQ(rgbAt(file.bitmap, x, y), expectedAt(x, y)) << x << "," << y;
            EXPECT_EQ(rgbAt(image.bitmap, x, y), expectedAt(x, y)) << x << "," << y;
        }
}

TEST(Saving, DepthBmpCannotHoldIsWrittenAt32Bits) {
    testsupport::ScratchDir dir;
    extImage image;
    // At 48 bits, Save's first request, the picture's own depth, is refused for BMP. The picture
    // is opaque, so the second attempt asks for 32 bits.
    ASSERT_NO_FATAL_FAILURE(makePicture(image, 48));
    const std::string path = dir.file("wide.bmp");
    EXPECT_EQ(image.Save(widePath(path), 0), 6);
    Loaded file(path);
    ASSERT_EQ(file.status, TK_SUCCESS);
    const Bytes bytes = testsupport::readFile(path);
    // Makes sure that the byte at offset 28 exists before it is read.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes[28], 32);  // bits per pixel in the information header
    // Pixel (4, 0) is one of the red ones, since 4 + 0 divides by 4, so 0xFF0000 must survive the
    // change of depth.
    EXPECT_EQ(rgbAt(file.bitmap, 4, 0), expectedAt(4, 0));
}

TEST(Saving, EveryFormatCodeWritesAFileOfItsFormat) {
    testsupport::ScratchDir dir;
    extImage image;
    ASSERT_NO_FATAL_FAILURE(makePicture(image));
    struct Row {
        int code;
        int32_t readsAs;
        int32_t bits;
    };
    // Code 97 reads back as plain JPEG, so the code asked for and the format found can differ.
    // Only header facts are compared, as a lossy format need not return exact pixels.
    const Row rows[] = {{TK_FMT_GIF, TK_FMT_GIF, 8},   {TK_FMT_TIFF, TK_FMT_TIFF, 24},
                        {TK_FMT_BMP, TK_FMT_BMP, 24},  {TK_FMT_JPEG, TK_FMT_JPEG, 24},
                        {97, TK_FMT_JPEG, 24},         {TK_FMT_PNG, TK_FMT_PNG, 24},
                        {TK_FMT_WEBP, TK_FMT_WEBP, 24}};
    for (const Row &row : rows) {
        // The extension is just the number, so the format has to follow from the code and not from
        // the file name.
        const std::string path = dir.file("any." + std::to_string(row.code));
        EXPECT_EQ(image.SaveEx(widePath(path), row.code), row.code);
        Loaded file(path);
        ASSERT_EQ(file.status, TK_SUCCESS) << row.code;
        EXPECT_EQ(file.info.Format, row.readsAs);
        EXPECT_EQ(file.info.BitsPerPixel, row.bits) << row.code;
        EXPECT_EQ(file.info.Width, kWidth);
    }
    // A code no writer serves is the toolkit's refusal.
    EXPECT_EQ(image.SaveEx(widePath(dir.file("none")), 4711), TK_ERR_FILE_FORMAT);
}

uint32_t le32(const unsigned char *p) {
    // Puts the value together byte by byte, as the header fields at offsets 2, 10, 18 and 22 are
    // not aligned for a 32-bit read. The casts come before the shifts so that a high top byte does
    // not run into the sign bit of an int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST(GetBits, HandsOutA24BitBmpFileInANewBlockEachTime) {
    extImage image;
    // Made at 32 bits, so the 24 found in the header shows that the depth was converted.
    ASSERT_NO_FATAL_FAILURE(makePicture(image, 32));
    unsigned char *first = image.GetBits();
    unsigned char *second = image.GetBits();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    EXPECT_EQ(first[0], 'B');
    EXPECT_EQ(first[1], 'M');
    const uint32_t fileSize = le32(first + 2), offset = le32(first + 10);
    EXPECT_EQ(le32(first + 18), uint32_t(kWidth));
    // A positive height in a BMP header means that the bottom row is stored first, which is why
    // the row index is reversed below.
    EXPECT_EQ(le32(first + 22), uint32_t(kHeight));
    EXPECT_EQ(first[28], 24);
    const uint32_t stride = 40;  // 3 x 13 bytes, padded to 4
    EXPECT_EQ(fileSize, offset + stride * kHeight);
    // The block is exactly as long as the file, so a caller can take the length from GlobalSize.
    EXPECT_EQ(GlobalSize(GlobalHandle(first)), size_t(fileSize));
    // Rows bottom first, blue, green, red.
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // Row y = 0 is stored last, at offset + 4 * 40 = offset + 160.
            const unsigned char *p = first + offset + (kHeight - 1 - y) * stride + x * 3;
            EXPECT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], expectedAt(x, y));
        }
    EXPECT_EQ(std::memcmp(first, second, fileSize), 0);
    // Each call's block belongs to the caller and is freed separately.
    EXPECT_EQ(GlobalFree(GlobalHandle(first)), nullptr);
    EXPECT_EQ(GlobalFree(GlobalHandle(second)), nullptr);

    extImage empty;
    EXPECT_EQ(empty.GetBits(), nullptr);
}

class SavingFailure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makePicture(image));
        target = dir.file("keep.jpg");
        // The content is not a real JPEG and is never decoded; it only has to be recognisable
        // afterwards.
        testsupport::writeFile(target, existing);
    }
    testsupport::ScratchDir dir;
    extImage image;
    std::string target;
    const Bytes existing = {'o', 'l', 'd', ' ', 'p', 'h', 'o', 't', 'o'};
};

TEST_F(SavingFailure, FolderThatDoesNotExist) {
    // The folder "gone" is never created. Both members hand back the toolkit's open error
    // unchanged, without a second attempt at another depth.
    EXPECT_EQ(image.SaveEx(widePath(dir.file("gone/keep.jpg")), TK_FMT_JPEG), TK_ERR_FILE_OPEN);
    EXPECT_EQ(image.Save(widePath(dir.file("gone/keep.bmp")), 0), TK_ERR_FILE_OPEN);
    EXPECT_EQ(testsupport::readFile(target), existing);
}

TEST_F(SavingFailure, ReadOnlyFolderKeepsTheExistingFile) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    // Root may write despite mode 0555, so the save runs in a child process that first becomes an
    // ordinary user.
    const int status = testsupport::runInChild(testsupport::becomeOrdinaryUser, [&] {
        return image.SaveEx(widePath(target), TK_FMT_JPEG);
    });
    // Restored before the skip and the checks, so that the folder is writable again whichever way
    // the test ends.
    chmod(dir.path().c_str(), 0755);
    if (status == testsupport::kNoOrdinaryUser) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(status, TK_ERR_FILE_OPEN);
    EXPECT_EQ(testsupport::readFile(target), existing);
}

}  // namespace
