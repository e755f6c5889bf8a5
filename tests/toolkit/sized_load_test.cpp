// The sized load: pictures of every format arrive at the size asked for and
// look like the full picture resized; JPEG and WebP reduce while decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "codec_decode.h"
#include "file/codecs/webp_codec.h"
#include "png_encode.h"
#include "test_support.h"
#include "toolkit_test_util.h"
#include "win_kernel.h"

namespace tk {
extern const Codec kJpegCodec;
extern const Codec kPngCodec;
}  // namespace tk

namespace {

using testsupport::dataPath;
using tktest::Bitmap;

// Mean absolute difference per channel between two pictures of one size.
double meanDifference(const struct_TK_Bitmap &a, const struct_TK_Bitmap &b) {
    double total = 0;
    for (int32_t y = 0; y < a.Height; ++y)
        for (int32_t x = 0; x < a.Width; ++x) {
            const uint32_t p = tktest::rgbAt(a, x, y), q = tktest::rgbAt(b, x, y);
            for (int shift = 0; shift < 24; shift += 8)
                total += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        }
    // Dividing by three channels per pixel keeps the result independent of the size: at 80 x 60
    // there are 14,400 values, so a limit of 4.0 allows a summed difference of 57,600.
    return total / (3.0 * a.Width * a.Height);
}

class SizedLoad : public ::testing::TestWithParam<const char *> {};

TEST_P(SizedLoad, MatchesTheFullPictureResized) {
    const WideString path(dataPath(std::string("sized/") + GetParam()));
    Bitmap full, sized;
    ASSERT_EQ(toolkit().loadFile(path.get(), full.get(), sizeof(full.handle), 24, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    // The same size and mode 2 are passed to the sized load below, so what remains to compare is
    // the route taken.
    ASSERT_EQ(toolkit().resizeBitmap(full.get(), 80, 60, 2), TK_SUCCESS);
    ASSERT_EQ(toolkit().loadFileSized(path.get(), sized.get(), sizeof(sized.handle), 80, 60, 24, 2,
                                      TK_ORDER_BGR, nullptr, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(sized->Width, 80);
    EXPECT_EQ(sized->Height, 60);
    EXPECT_EQ(sized->BitsPerPixel, 24);
    EXPECT_LT(meanDifference(full.handle, sized.handle), 4.0);
}

INSTANTIATE_TEST_SUITE_P(EveryFormat, SizedLoad,
                         ::testing::Values("photo.jpg", "photo.webp", "photo.png", "photo.gif",
                                           "photo.tif"));

TEST(SizedLoadSize, AZeroSideFollowsTheProportions) {
    const WideString path(dataPath("sized/photo.jpg"));  // 320 x 240
    // From 320 x 240, a height of 60 gives 320 * 60 / 240 = 80 across, and a width of 640 enlarges
    // to 480 down. Two given sides are taken as they are, even if they distort, and a height of 1
    // gives 1.33, which becomes 1.
    struct Case {
        int32_t width, height, wantWidth, wantHeight;
    } cases[] = {{0, 60, 80, 60},  {100, 0, 100, 75}, {0, 0, 320, 240},
                 {50, 50, 50, 50}, {0, 1, 1, 1},      {640, 0, 640, 480}};
    for (const Case &c : cases) {
        Bitmap bitmap;
        ASSERT_EQ(toolkit().loadFileSized(path.get(), bitmap.get(), sizeof(bitmap.handle), c.width,
                                          c.height, 0, 2, TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS)
            << c.width << "x" << c.height;
        EXPECT_EQ(bitmap->Width, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(bitmap->Height, c.wantHeight) << c.width << "x" << c.height;
    }
}

TEST(SizedLoadSize, RefusesWhatItCannotDo) {
    const WideString path(dataPath("sized/photo.png"));
    const WideString missing(dataPath("sized/missing.png"));
    Bitmap bitmap;
    const auto load = [&](const WideString &file, int32_t w, int32_t h, uint32_t mode) {
        return toolkit().loadFileSized(file.get(), bitmap.get(), sizeof(bitmap.handle), w, h, 0,
                                       mode, TK_ORDER_BGR, nullptr, nullptr);
    };
    EXPECT_EQ(load(path, -1, 10, 2), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(load(path, 10, 10, 3), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(load(path, 70000, 10, 2), TK_ERR_NO_MEMORY);
    EXPECT_EQ(load(missing, 10, 10, 2), TK_ERR_FILE_OPEN);
    // The lambda loads into this one bitmap each time, so the check covers all four refusals.
    EXPECT_FALSE(bitmap.memory());
}

// The reduction happens inside the decoder: a quarter-size request gets a
// quarter-size picture straight from the codec.
TEST(ReducedDecode, JpegAndWebpDecodeAtTheSmallerSize) {
    const struct {
        const tk::Codec &codec;
        const char *file;
        int32_t wantWidth, wantHeight;
    } cases[] = {{tk::kJpegCodec, "sized/photo.jpg", 80, 60},
                 {tk::kWebpCodec, "sized/photo.webp", 70, 50}};
    for (const auto &c : cases) {
        Bitmap bitmap;
        tk::ImageInfo info;
        tk::DecodeRequest request;
        // The JPEG case stops at a quarter, 80 x 60, because an eighth would be 40 x 30 and too
        // small for 70 x 50; the WebP case reaches 70 x 50 exactly.
        request.reduceToWidth = 70;
        request.reduceToHeight = 50;
        ASSERT_EQ(tktest::loadWith(c.codec, testsupport::readFile(dataPath(c.file)), bitmap, &info,
                                   request),
                  TK_SUCCESS);
        EXPECT_EQ(bitmap->Width, c.wantWidth) << c.file;
        EXPECT_EQ(bitmap->Height, c.wantHeight) << c.file;
        EXPECT_EQ(info.width, 320) << c.file;  // the file's own size is still reported
    }
}

// A request's margin makes the JPEG decoder cover that many times the size
// asked for, so that the resize after it reduces by two or more; where no
// reduction covers it, the picture is decoded whole.
TEST(ReducedDecode, JpegCoversTheMarginAskedFor) {
    const struct {
        int32_t width, height, margin, wantWidth, wantHeight;
    } cases[] = {{70, 50, 1, 80, 60},
                 {70, 50, 2, 160, 120},
                 {100, 50, 2, 200, 150},
                 {200, 150, 2, 320, 240}};
    const auto file = testsupport::readFile(dataPath("sized/photo.jpg"));  // 320 x 240
    for (const auto &c : cases) {
        Bitmap bitmap;
        tk::ImageInfo info;
        tk::DecodeRequest request;
        request.reduceToWidth = c.width;
        request.reduceToHeight = c.height;
        request.reduceMargin = c.margin;
        ASSERT_EQ(tktest::loadWith(tk::kJpegCodec, file, bitmap, &info, request), TK_SUCCESS);
        EXPECT_EQ(bitmap->Width, c.wantWidth) << c.width << " x" << c.margin;
        EXPECT_EQ(bitmap->Height, c.wantHeight) << c.width << " x" << c.margin;
    }
}

// A PNG wanted much smaller than it is reduces its rows by boxes as they are
// decoded: the same pixels as the full decode area-averaged to that size,
// within a level, under a memory budget an eighth of the full picture's,
// which the full decode is refused. Samples of 8 and of 16 bits.
TEST(ReducedDecode, PngRowsAreBoxReducedAsTheyAreDecoded) {
    constexpr uint32_t kWidth = 3000, kHeight = 2000;
    for (const uint8_t bitDepth : {8, 16}) {
        SCOPED_TRACE(int(bitDepth));
        const size_t sampleBytes = bitDepth / 8;
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3 * sampleBytes);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                const uint32_t samples[3] = {x * 65535 / kWidth, y * 65535 / kHeight,
                                             (x * 7 + y * 13) * 257};  // detail boxes average
                uint8_t *p = &pixels[(size_t(y) * kWidth + x) * 3 * sampleBytes];
                for (int c = 0; c < 3; ++c) {
                    const uint16_t v = uint16_t(samples[c]);
                    if (sampleBytes == 1) {
                        p[c] = uint8_t(v >> 8);
                    } else {  // PNG's samples are big-endian
                        p[2 * c] = uint8_t(v >> 8);
                        p[2 * c + 1] = uint8_t(v);
                    }
                }
            }
        spng_ihdr header{};
        header.width = kWidth;
        header.height = kHeight;
        header.bit_depth = bitDepth;
        header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        const std::vector<uint8_t> file = tktest::encodeSpng(header, pixels);
        ASSERT_FALSE(file.empty());

        Bitmap full;
        tk::ImageInfo info;
        ASSERT_EQ(tktest::loadWith(tk::kPngCodec, file, full, &info), TK_SUCCESS);
        ASSERT_EQ(toolkit().resizeBitmap(full.get(), 300, 200, 2), TK_SUCCESS);

        const uint64_t budget = pixels.size() / 8;
        tk::DecodeRequest request;
        request.reduceToWidth = 150;
        request.reduceToHeight = 100;
        Bitmap refused;
        tk::BitmapSink wholeSink(refused.get(), budget);
        EXPECT_EQ(tk::kPngCodec.load(tktest::inMemory(file), {}, wholeSink, &info),
                  TK_ERR_NO_MEMORY);
        Bitmap reduced;
        tk::BitmapSink sink(reduced.get(), budget);
        ASSERT_EQ(tk::kPngCodec.load(tktest::inMemory(file), request, sink, &info), TK_SUCCESS);
        EXPECT_EQ(info.width, int32_t(kWidth));  // the file's own size is still reported
        ASSERT_EQ(reduced->Width, 300);          // boxes of 10 x 10, twice the size wanted
        ASSERT_EQ(reduced->Height, 200);
        EXPECT_EQ(reduced->BitsPerPixel, full->BitsPerPixel);
        int worst = 0;
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 300; ++x) {
                const uint32_t p = tktest::rgbAt(reduced.handle, x, y);
                const uint32_t q = tktest::rgbAt(full.handle, x, y);
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst,
                                     std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
            }
        EXPECT_LE(worst, 1);
    }
}

}  // namespace
