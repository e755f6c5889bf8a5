// The writers of every format, through the file module: a table of formats,
// depths and pictures saved, loaded back and compared pixel by pixel
// (lossy formats within a stated error), the depths each format refuses, the
// chroma subsampling of the JPEG-family codes, the PNG writer's banded image
// data (also on eight threads at once), and saving into memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform.h"
#include "test_support.h"
#include "toolkit_test_util.h"

namespace {

using testsupport::Bytes;
using tktest::Bitmap;

// Pictures with known pixels, each small and of odd size so that packed
// rows end inside a byte.
enum class Picture {
    twoColors,      // 24-bit colour, two distinct colours
    fourColors,     // 24-bit colour, four
    sixteenColors,  // 24-bit colour, sixteen
    palette200,     // 8-bit palette of 200 colours
    gray8,          // 8-bit gray
    grayTwoLevels,  // 8-bit gray, black and white only
    gray16Levels,   // 8-bit gray, sixteen evenly spaced levels
    gray16,         // 16-bit gray
    color24,        // 24-bit colour, every pixel different
    color32,        // 32-bit colour with varying alpha
    smooth24,       // 24-bit gradient (for lossy formats)
    smooth32,       // 32-bit gradient with varying alpha
    smoothGray8,    // 8-bit gray gradient
};

// A 1-bit row of 37 pixels takes 4 whole bytes and 5 bits of a fifth, and a 4-bit row 18 and a
// half bytes, so a writer or reader that mishandles the last partial byte shows up in the last
// columns.
constexpr int32_t kWidth = 37, kHeight = 23;

// Multiplying by the odd number 5 modulo 256 gives a different result for each index from 0 to
// 255, so the first channel alone keeps the colours distinct. Index 13 gives 66, 216 and 150. Past
// index 85 the second channel wraps in unsigned arithmetic, and the mask keeps its low byte.
uint32_t paletteColor(uint32_t i) {  // 0x00RRGGBB
    return tktest::rgb((i * 5 + 1) & 0xFF, (255 - i * 3) & 0xFF, (i * 11 + 7) & 0xFF);
}

// Stores the lowest byte first, so 0x00FF8000 becomes 00 80 FF: blue, green, red, as TK_ORDER_BGR
// rows expect. The top byte of `c` is dropped, and callers with 32-bit pixels write alpha
// themselves.
void put24(uint8_t *p, uint32_t c) {
    p[0] = uint8_t(c);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c >> 16);
}

// Fills an empty bitmap with one of the pictures above. The fatal assertions need a void return
// type and leave only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void makePicture(Picture kind, Bitmap &bitmap) {
    const int32_t w = kWidth, h = kHeight;
    switch (kind) {
        case Picture::twoColors:
        case Picture::fourColors:
        case Picture::sixteenColors: {
            // The picture holds exactly this many colours, which lets a palette of 1, 2 or 4 bits
            // represent it without loss.
            const uint32_t n = kind == Picture::twoColors    ? 2
                               : kind == Picture::fourColors ? 4
                                                             : 16;
            ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), w, h, 24, TK_ORDER_BGR, 1));
            // The remainder picks one of n colours and the factor 13 spreads their indices: n = 4
            // uses 0, 13, 26 and 39, and n = 16 goes up to 195. A row is wider than 16 pixels, so
            // each row contains all n colours, and each row starts 3 colours further on than the
            // one above.
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    put24(bitmap.row(y) + x * 3, paletteColor((uint32_t(x) + 3 * y) % n * 13));
            break;
        }
        case Picture::palette200: {
            // Zeroed first, so the 56 entries after the 200 real ones are defined values.
            RGBQUAD palette[256] = {};
            for (uint32_t i = 0; i < 200; ++i) {
                const uint32_t c = paletteColor(i);
                // RGBQUAD lists blue, green, red and a reserved byte, so the colour is split low
                // byte first, the same order put24 uses for pixels.
                palette[i] = RGBQUAD{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
            }
            ASSERT_EQ(tk::createBitmap(bitmap.get(), 164, 1, w, h, 8, TK_ORDER_BGR, palette, 1,
                                       nullptr, 0),
                      TK_SUCCESS);
            // Tells the writers that the palette ends at 200 entries; the pixels below keep to it,
            // since the remainder leaves indices from 0 to 199.
            bitmap->ColorsUsed = 200;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) bitmap.row(y)[x] = uint8_t((x * 7 + y * 13) % 200);
            break;
        }
        case Picture::gray8:
        case Picture::grayTwoLevels:
        case Picture::gray16Levels:
        case Picture::smoothGray8:
            ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), w, h, 8, TK_ORDER_GRAY, 1));
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // Reaches 36 * 37 + 22 * 11 = 1574, so gray8 takes its low byte and wraps
                    // several times, giving sharp steps that only a lossless format can return
                    // exactly.
                    const uint32_t v = uint32_t(x * 37 + y * 11);
                    // The smooth level peaks at 36 * 4 + 22 * 3 = 210. It never wraps, so the
                    // gradient has no sudden edge that would raise the error of a lossy format.
                    uint8_t level = uint8_t(x * 4 + y * 3);
                    if (kind == Picture::gray8) level = uint8_t(v);
                    // Both factors in `v` are odd, so its lowest bit is that of x + y and the
                    // result is a chessboard of single black and white pixels.
                    if (kind == Picture::grayTwoLevels) level = v & 1 ? 255 : 0;
                    // Multiplying by 17 repeats a 4-bit value in both halves of the byte: v = 37
                    // gives 5 and then 85, which is 0x55. These are the levels 4-bit gray expands
                    // to, so the 4-bit round trips can be exact.
                    if (kind == Picture::gray16Levels) level = uint8_t(v % 16 * 17);
                    bitmap.row(y)[x] = level;
                }
            break;
        case Picture::gray16:
            ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), w, h, 16, TK_ORDER_GRAY, 1));
            for (int32_t y = 0; y < h; ++y) {
                auto *row = reinterpret_cast<uint16_t *>(bitmap.row(y));
                // The sum passes 65535 from x = 24 in the first row, and the cast keeps the low 16
                // bits. Neighbours differ by 2731, more than ten steps of the high byte, so the
                // samples still differ when cut to eight bits.
                for (int32_t x = 0; x < w; ++x) row[x] = uint16_t(x * 2731 + y * 1237 + 0x0101);
            }
            break;
        case Picture::color24:
            ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), w, h));
            break;
        case Picture::smooth24:
        case Picture::color32:
        case Picture::smooth32: {
            // color32 and smooth32 carry a fourth byte for alpha; smooth24 shares the loop with
            // three bytes a pixel.
            const bool alpha = kind != Picture::smooth24;
            ASSERT_NO_FATAL_FAILURE(
                tktest::makeBitmap(bitmap.get(), w, h, alpha ? 32 : 24, TK_ORDER_BGR, 1));
            const size_t step = alpha ? 4 : 3;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    uint8_t *p = bitmap.row(y) + size_t(x) * step;
                    const bool smooth = kind != Picture::color32;
                    // The smooth channels stay within a byte without wrapping: at most 36 * 6 =
                    // 216 and 22 * 10 = 220, and the third falls from 200 to 62. Larger factors
                    // would bring in jumps that the lossy tolerances do not allow for.
                    put24(p, smooth ? tktest::rgb(uint32_t(x * 6), uint32_t(y * 10),
                                                  uint32_t(200 - x * 2 - y * 3))
                                    : tktest::patternRgb(x, y));
                    // Smooth alpha runs from 255 down to 145 and is constant along a row. The
                    // other formula wraps and starts at 0, so color32 also has a fully transparent
                    // pixel at the origin, whose colour is compared like the rest.
                    if (alpha) p[3] = smooth ? uint8_t(255 - y * 5) : uint8_t(x * 13 + y * 7);
                }
            break;
        }
    }
}

struct PixelDifference {
    double meanColor = 0;  // mean absolute difference per colour channel
    int maxColor = 0;
    int maxAlpha = 0;  // 0 unless both pictures carry alpha
};

// Walks the size of `a`, so `b` must be at least as large; callers that are unsure check the sizes
// first. Pixels are read through tk_get_pixel, which lets pictures of different depths be compared
// at eight bits a channel.
PixelDifference compare(const struct_TK_Bitmap &a, const struct_TK_Bitmap &b) {
    PixelDifference d;
    // Alpha counts only when both pictures have a depth that can hold it. Otherwise a source with
    // varying alpha saved to a format that loads back as 24-bit would be reported as different.
    const bool alpha = (a.BitsPerPixel == 32 || a.BitsPerPixel == 64) &&
                       (b.BitsPerPixel == 32 || b.BitsPerPixel == 64);
    double sum = 0;
    for (int32_t y = 0; y < a.Height; ++y)
        for (int32_t x = 0; x < a.Width; ++x) {
            uint32_t pa = 0, pb = 0;
            // A failed read marks the test as failed without stopping the loop; the zeros above
            // keep the values defined for the arithmetic that follows.
            EXPECT_TRUE(tk_get_pixel(&a, x, y, &pa) && tk_get_pixel(&b, x, y, &pb));
            // Shifts 0, 8 and 16 take the three colour bytes; the top byte is alpha and is kept
            // apart so that it does not dilute the mean.
            for (int shift = 0; shift < 24; shift += 8) {
                const int diff = std::abs(int((pa >> shift) & 0xFF) - int((pb >> shift) & 0xFF));
                sum += diff;
                d.maxColor = std::max(d.maxColor, diff);
            }
            if (alpha) d.maxAlpha = std::max(d.maxAlpha, std::abs(int(pa >> 24) - int(pb >> 24)));
        }
    // The sum ran over three channels of each pixel, 3 * 37 * 23 = 2553 values for the small
    // pictures. Starting with 3.0 makes the whole product a double.
    d.meanColor = sum / (3.0 * a.Width * a.Height);
    return d;
}

// The format a file of a JPEG-family code reads back as.
int32_t codecFormat(int32_t code) { return code == 5 || code == 24 ? TK_FMT_JPEG : code; }

// One row of the round-trip table: what to save, how to ask for it, and how far the loaded picture
// may be from the source.
struct RoundTrip {
    const char *name;
    int32_t format;
    int32_t bitsPerPixel;
    // Smaller means better, as the quality test further down shows with file sizes; formats
    // without a quality ignore it.
    int32_t qualityFactor;
    Picture picture;
    double meanTolerance;  // 0: every pixel exact
    int maxTolerance;
    // Checked in both directions: the loaded file must report alpha when this is true and must not
    // when it is false, as for bmp32, whose source picture has alpha.
    bool keepsAlpha;
};

// Names become both file names and test names, so they must be unique and use only letters, digits
// and underscores, as GoogleTest requires. In the exact rows the picture must fit the depth: no
// more colours or gray levels than the depth can tell apart, otherwise the writer would have to
// reduce them and a tolerance of 0 could not hold.
const RoundTrip kRoundTrips[] = {
    {"bmp1", TK_FMT_BMP, 1, 0, Picture::twoColors, 0, 0, false},
    {"bmp4", TK_FMT_BMP, 4, 0, Picture::sixteenColors, 0, 0, false},
    {"bmp8", TK_FMT_BMP, 8, 0, Picture::palette200, 0, 0, false},
    {"bmp24", TK_FMT_BMP, 24, 0, Picture::color24, 0, 0, false},
    {"bmp32", TK_FMT_BMP, 32, 0, Picture::color32, 0, 0, false},
    {"png1", TK_FMT_PNG, 1, 0, Picture::twoColors, 0, 0, false},
    {"png2", TK_FMT_PNG, 2, 0, Picture::fourColors, 0, 0, false},
    {"png4", TK_FMT_PNG, 4, 0, Picture::sixteenColors, 0, 0, false},
    {"png8", TK_FMT_PNG, 8, 0, Picture::palette200, 0, 0, false},
    {"png1gray", TK_FMT_PNG, 1, 0, Picture::grayTwoLevels, 0, 0, false},
    {"png4gray", TK_FMT_PNG, 4, 0, Picture::gray16Levels, 0, 0, false},
    {"png8gray", TK_FMT_PNG, 8, 0, Picture::gray8, 0, 0, false},
    {"png16gray", TK_FMT_PNG, 16, 0, Picture::gray16, 0, 0, false},
    {"png24", TK_FMT_PNG, 24, 0, Picture::color24, 0, 0, false},
    {"png32", TK_FMT_PNG, 32, 0, Picture::color32, 0, 0, true},
    {"png48", TK_FMT_PNG, 48, 0, Picture::color24, 0, 0, false},
    {"png64", TK_FMT_PNG, 64, 0, Picture::color32, 0, 0, true},
    {"gif1", TK_FMT_GIF, 1, 0, Picture::twoColors, 0, 0, false},
    {"gif2", TK_FMT_GIF, 2, 0, Picture::fourColors, 0, 0, false},
    {"gif4", TK_FMT_GIF, 4, 0, Picture::sixteenColors, 0, 0, false},
    {"gif8", TK_FMT_GIF, 8, 0, Picture::palette200, 0, 0, false},
    {"gif8gray", TK_FMT_GIF, 8, 0, Picture::gray8, 0, 0, false},
    {"tiff1", TK_FMT_TIFF, 1, 0, Picture::twoColors, 0, 0, false},
    {"tiff4", TK_FMT_TIFF, 4, 0, Picture::sixteenColors, 0, 0, false},
    {"tiff8", TK_FMT_TIFF, 8, 0, Picture::palette200, 0, 0, false},
    {"tiff1gray", TK_FMT_TIFF, 1, 0, Picture::grayTwoLevels, 0, 0, false},
    {"tiff4gray", TK_FMT_TIFF, 4, 0, Picture::gray16Levels, 0, 0, false},
    {"tiff8gray", TK_FMT_TIFF, 8, 0, Picture::gray8, 0, 0, false},
    {"tiff16gray", TK_FMT_TIFF, 16, 0, Picture::gray16, 0, 0, false},
    {"tiff24", TK_FMT_TIFF, 24, 0, Picture::color24, 0, 0, false},
    {"tiff32", TK_FMT_TIFF, 32, 0, Picture::color32, 0, 0, true},
    {"tiff48", TK_FMT_TIFF, 48, 0, Picture::color24, 0, 0, false},
    {"tiff64", TK_FMT_TIFF, 64, 0, Picture::color32, 0, 0, true},
    {"webpLossless24", TK_FMT_WEBP, 24, 2, Picture::color24, 0, 0, false},
    {"webpLossless32", TK_FMT_WEBP, 32, 2, Picture::color32, 0, 0, true},
    // Lossy formats: the mean error per channel and the largest one.
    {"jpeg24best", TK_FMT_JPEG, 24, 2, Picture::smooth24, 1.5, 12, false},
    {"jpeg24default", TK_FMT_JPEG, 24, 0, Picture::smooth24, 2.0, 16, false},
    {"jpeg8gray", TK_FMT_JPEG, 8, 2, Picture::smoothGray8, 1.0, 6, false},
    {"jpeg444", 5, 24, 2, Picture::smooth24, 1.0, 8, false},
    {"jpeg411", 24, 24, 2, Picture::smooth24, 4.0, 16, false},
    {"webpLossy24", TK_FMT_WEBP, 24, 0, Picture::smooth24, 3.5, 24, false},
    {"webpLossy32", TK_FMT_WEBP, 32, 40, Picture::smooth32, 3.5, 24, true},
};

class WriterRoundTrip : public ::testing::TestWithParam<RoundTrip> {
protected:
    // GoogleTest builds a new fixture object for each parameter, so each row of the table has its
    // own directory object.
    testsupport::ScratchDir dir;
};

TEST_P(WriterRoundTrip, LoadsBackWithTheSamePixels) {
    const RoundTrip &c = GetParam();
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(c.picture, picture));
    // The extension says nothing about the format: the code passed to saveFile must decide what is
    // written, and the loader has to recognise the file by its contents.
    const std::string path = dir.file(std::string(c.name) + ".out");
    ASSERT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), c.format, c.bitsPerPixel,
                                 c.qualityFactor, nullptr),
              TK_SUCCESS);

    struct_file_information info;
    std::memset(&info, 0, sizeof(info));
    // The struct carries its own size into the call. This has to come after the memset, which
    // would otherwise clear it.
    info.uStructSize = sizeof(info);
    Bitmap loaded;
    ASSERT_EQ(toolkit().loadFile(WideString(path).get(), loaded.get(), 164, 0, TK_ORDER_BGR,
                                 nullptr, &info),
              TK_SUCCESS);
    // Codes 5 and 24 only select a subsampling when saving; the file they produce is an ordinary
    // JPEG and is reported as TK_FMT_JPEG.
    EXPECT_EQ(info.Format, codecFormat(c.format));
    EXPECT_EQ(loaded->Width, kWidth);
    EXPECT_EQ(loaded->Height, kHeight);
    EXPECT_EQ((info.Flags & TK_INFO_ALPHA) != 0, c.keepsAlpha);
    const PixelDifference d = compare(*picture.get(), *loaded.get());
    // With a tolerance of 0 these two limits demand equality, because neither difference can be
    // negative.
    EXPECT_LE(d.meanColor, c.meanTolerance);
    EXPECT_LE(d.maxColor, c.maxTolerance);
    if (c.keepsAlpha) {
        // Alpha is held to 2 even in the lossy rows, far tighter than the colour limit of 24 that
        // webpLossy32 has.
        EXPECT_LE(d.maxAlpha, c.meanTolerance == 0 ? 0 : 2);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFormatAndDepth, WriterRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WriterDepths, FormatsRefuseDepthsTheyCannotHold) {
    testsupport::ScratchDir dir;
    Bitmap color, gray;
    ASSERT_NO_FATAL_FAILURE(makePicture(Picture::color24, color));
    ASSERT_NO_FATAL_FAILURE(makePicture(Picture::gray8, gray));
    const std::string path = dir.file("refused");
    // The path already holds a file, so the last check can tell whether a refused save touched it.
    testsupport::writeFile(path, {'o', 'l', 'd'});
    struct Refusal {
        int32_t format;
        int32_t bitsPerPixel;
        Bitmap *picture;
    };
    const Refusal refusals[] = {
        {TK_FMT_JPEG, 1, &color},
        {TK_FMT_JPEG, 4, &color},
        {TK_FMT_JPEG, 32, &color},
        {TK_FMT_JPEG, 48, &color},
        {TK_FMT_GIF, 24, &color},
        {TK_FMT_GIF, 32, &color},
        {TK_FMT_WEBP, 8, &color},
        {TK_FMT_WEBP, 1, &color},
        {TK_FMT_WEBP, 48, &color},
        {TK_FMT_BMP, 2, &color},
        {TK_FMT_BMP, 48, &color},
        {TK_FMT_TIFF, 2, &color},
        {TK_FMT_PNG, 3, &color},
        {TK_FMT_GIF, 16, &gray},
        // 16 bits are gray only: colour pictures have no 16-bit PNG or TIFF form.
        {TK_FMT_PNG, 16, &color},
        {TK_FMT_TIFF, 16, &color},
    };
    // The quality factor is a valid 0 and the format codes are known ones, so the depth is the
    // only reason left for an error.
    for (const Refusal &r : refusals) {
        EXPECT_EQ(toolkit().saveFile(WideString(path).get(), r.picture->get(), r.format,
                                     r.bitsPerPixel, 0, nullptr),
                  TK_ERR_BPP)
            << r.format << " at " << r.bitsPerPixel;
    }
    // One check after the loop covers all the refusals: a save that opened the file before looking
    // at the depth would have truncated or replaced the three bytes.
    EXPECT_EQ(testsupport::readFile(path), Bytes({'o', 'l', 'd'}));
}

TEST(WriterArguments, QualityFactorsOutsideTheRangeAreRefusedWhereTheyMatter) {
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(Picture::smooth24, picture));
    const std::string path = dir.file("q");
    for (int32_t format : {TK_FMT_JPEG, TK_FMT_WEBP})
        for (int32_t factor : {-1, 256}) {
            // -1 and 256 are the nearest values outside the range; 255, its upper end, is accepted
            // for JPEG below.
            EXPECT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), format, 24, factor,
                                         nullptr),
                      TK_ERR_INVALID_PARAM)
                << format << " " << factor;
        }
    // Formats without a quality ignore the factor, whatever it is.
    EXPECT_EQ(
        toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_BMP, 24, -5, nullptr),
        TK_SUCCESS);
    // A smaller factor makes a larger, better file.
    std::vector<size_t> sizes;
    for (int32_t factor : {2, 60, 255}) {
        ASSERT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_JPEG, 24, factor,
                                     nullptr),
                  TK_SUCCESS);
        // The size is taken inside the loop because the next save overwrites the same path.
        sizes.push_back(testsupport::readFile(path).size());
    }
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
    // An unknown format code has an error of its own, distinct from the one for a depth the format
    // cannot hold.
    EXPECT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), 9999, 24, 0, nullptr),
              TK_ERR_FILE_FORMAT);
}

// The luma component's sampling factors in the frame header of a JPEG file.
int lumaSampling(const Bytes &file) {
    // Starts after the two bytes of the start-of-image marker. From the FF of a frame header, the
    // marker takes 2 bytes, the length 2, the precision 1, height and width 4, the component count
    // 1 and the first component's id 1, which puts its sampling byte at offset 11. C0 and C1 are
    // the sequential Huffman frames. The bound is written as a sum so that a very short file
    // cannot wrap it.
    for (size_t i = 2; i + 11 < file.size(); ++i)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC1)) return file[i + 11];
    // No sampling byte equals -1, so a file without such a header fails the comparison in the
    // caller.
    return -1;
}

TEST(JpegWriter, EveryFamilyCodeWritesItsChromaSubsampling) {
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(Picture::smooth24, picture));
    struct Family {
        int32_t code;
        int sampling;  // horizontal factor in the high nibble, vertical in the low one
    };
    // With the chroma components at 1x1, 0x11 means full chroma, 0x21 half the width, 0x22 half
    // the width and height, and 0x41 a quarter of the width.
    const Family family[] = {{10, 0x22}, {5, 0x11},  {11, 0x21}, {21, 0x11},
                             {22, 0x21}, {23, 0x22}, {24, 0x41}, {83, 0x22},
                             {96, 0x11}, {97, 0x21}, {98, 0x22}, {101, 0x41}};
    for (const Family &f : family) {
        const std::string path = dir.file("family.jpg");
        ASSERT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), f.code, 24, 0, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(lumaSampling(testsupport::readFile(path)), f.sampling) << f.code;
    }
}

// The PNG chunks of a file, by type, in order.
std::vector<std::string> pngChunks(const Bytes &file) {
    std::vector<std::string> types;
    // Skips the 8-byte signature. A chunk is at least 12 bytes (length, type and CRC), and the
    // test allows equality because the empty IEND chunk ends exactly at the end of the file.
    for (size_t at = 8; at + 12 <= file.size();) {
        // The length is stored high byte first. Each byte is widened before the shift, since 0x80
        // or more shifted by 24 would not fit an int.
        const size_t length = size_t(file[at]) << 24 | size_t(file[at + 1]) << 16 |
                              size_t(file[at + 2]) << 8 | file[at + 3];
        types.emplace_back(reinterpret_cast<const char *>(&file[at + 4]), 4);
        // The length counts only the data, so the other 12 bytes are added: IHDR with its 13 bytes
        // of data moves from 8 to 33.
        at += 12 + length;
    }
    return types;
}

// 3 MiB of rows: several bands, each in its own image data chunk. `shift`
// makes pictures that differ.
void makeBandedPicture(Bitmap &picture, uint32_t shift = 0) {
    const int32_t width = 1024, height = 1024;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(picture.get(), width, height, 24, TK_ORDER_BGR, 4));
    // The eight-thread test passes shifts of 0, 29 and so on up to 203. These are all different
    // modulo 256, so any two of its pictures differ in the second channel of every pixel, and rows
    // mixed up between threads cannot go unnoticed.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            put24(picture.row(y) + x * 3,
                  tktest::rgb(uint32_t(x ^ y) & 0xFF, uint32_t(x * y + shift) & 0xFF,
                              uint32_t(y + shift * 7) & 0xFF));
}

TEST(PngWriter, LargePicturesAreCompressedInBandsThatMakeOneStream) {
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makeBandedPicture(picture));
    const std::string path = dir.file("bands.png");
    ASSERT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_PNG, 24, 0, nullptr),
              TK_SUCCESS);
    const std::vector<std::string> chunks = pngChunks(testsupport::readFile(path));
    // IHDR, two IDAT chunks and IEND make four; this also ensures that front() and back() below
    // have something to return.
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks.front(), "IHDR");
    EXPECT_EQ(chunks.back(), "IEND");
    EXPECT_GE(std::count(chunks.begin(), chunks.end(), "IDAT"), 2);

    // libspng checks the stream's sum and every chunk's CRC while it reads.
    Bitmap loaded;
    // The image data chunks of a PNG together form one zlib stream, so loading it shows that the
    // separately compressed bands join without a gap.
    ASSERT_EQ(toolkit().loadFile(WideString(path).get(), loaded.get(), 164, 0, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    const PixelDifference d = compare(*picture.get(), *loaded.get());
    EXPECT_EQ(d.maxColor, 0);
}

TEST(PngWriter, EightThreadsSavingAtOnceShareTheWorkersAndWriteTheirOwnFiles) {
    // Each save cuts its picture into bands on the one pool while the others
    // do the same; every file must hold its own picture exactly.
    constexpr int kThreads = 8;
    testsupport::ScratchDir dir;
    std::vector<Bitmap> pictures(kThreads);
    // All pictures are ready before the first thread starts, so the saves overlap more and the
    // fatal assertions stay on the test's own thread.
    for (int t = 0; t < kThreads; ++t)
        ASSERT_NO_FATAL_FAILURE(makeBandedPicture(pictures[size_t(t)], uint32_t(t) * 29));
    // Each thread writes only its own elements, which needs no lock as distinct ints are separate
    // memory locations; a vector of bool would pack them together. The -1 makes the last check
    // fail for a thread that never got to compare.
    std::vector<int> saved(kThreads, 0), loadedBack(kThreads, 0), maxColor(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // `t` is captured by value because the loop goes on changing it while the threads run;
            // the vectors are captured by reference and outlive the join.
            const size_t i = size_t(t);
            const std::string path = dir.file("thread" + std::to_string(t) + ".png");
            saved[i] = toolkit().saveFile(WideString(path).get(), pictures[i].get(), TK_FMT_PNG, 24,
                                          0, nullptr);
            Bitmap loaded;
            loadedBack[i] = toolkit().loadFile(WideString(path).get(), loaded.get(), 164, 0,
                                               TK_ORDER_BGR, nullptr, nullptr);
            if (loadedBack[i] == TK_SUCCESS)
                maxColor[i] = compare(*pictures[i].get(), *loaded.get()).maxColor;
        });
    // The results may be read only after the join, which also orders the threads' writes before
    // the checks below.
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(saved[size_t(t)], TK_SUCCESS);
        EXPECT_EQ(loadedBack[size_t(t)], TK_SUCCESS);
        EXPECT_EQ(maxColor[size_t(t)], 0);
    }
}

TEST(SaveToMemory, OneBlockHoldsTheWholeFile) {
    testsupport::ScratchDir dir;
    Bitmap picture;
    ASSERT_NO_FATAL_FAILURE(makePicture(Picture::color24, picture));
    const std::string path = dir.file("same.bmp");
    ASSERT_EQ(toolkit().saveFile(WideString(path).get(), picture.get(), TK_FMT_BMP, 24, 0, nullptr),
              TK_SUCCESS);
    HGLOBAL block = nullptr;
    uint32_t size = 0;
    // The factor -5 must be ignored for BMP here just as it is when saving to a file.
    ASSERT_EQ(toolkit().saveMemory(&block, picture.get(), TK_FMT_BMP, 24, -5, &size, nullptr),
              TK_SUCCESS);
    ASSERT_NE(block, nullptr);
    // The block has to be exactly as large as the reported size, with no spare room at its end.
    EXPECT_EQ(GlobalSize(block), size_t(size));
    const auto *bytes = static_cast<const uint8_t *>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    // Saving to memory and to a file must give the same bytes, not just the same pixels.
    EXPECT_EQ(Bytes(bytes, bytes + size), testsupport::readFile(path));
    GlobalUnlock(block);
    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);

    // Failures hand out no block.
    Bitmap empty;
    // A value that is neither null nor a real handle, so the null check below proves that the
    // failing call cleared it.
    block = reinterpret_cast<HGLOBAL>(1);
    EXPECT_EQ(toolkit().saveMemory(&block, empty.get(), TK_FMT_BMP, 24, 0, &size, nullptr),
              TK_ERR_NO_BITMAP);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(toolkit().saveMemory(&block, picture.get(), TK_FMT_GIF, 24, 0, &size, nullptr),
              TK_ERR_BPP);
    EXPECT_EQ(block, nullptr);
    // Both the handle and the size are required outputs; leaving out either one is refused even
    // though the picture and format are good.
    EXPECT_EQ(toolkit().saveMemory(nullptr, picture.get(), TK_FMT_BMP, 24, 0, &size, nullptr),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().saveMemory(&block, picture.get(), TK_FMT_BMP, 24, 0, nullptr, nullptr),
              TK_ERR_INVALID_PARAM);
}

}  // namespace
