// Drawing DIBs into device bitmaps: SaveImage, GetBitmapHandle and who
// releases conversionBitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "CExtWbmp.h"
#include "test_support.h"
#include "wbmp_test_util.h"
#include "win_gdi.h"

using testsupport::ScratchDir;
using testsupport::writeFile;
using namespace wbmptest;

namespace {

// A DIB header followed by its colour table, as a packed DIB lays them out.
struct PackedDibHeader {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

PackedDibHeader dibHeader(LONG width, LONG height, WORD bitCount, DWORD compression) {
    PackedDibHeader dib{};
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = width;
    dib.header.biHeight = height;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = bitCount;
    dib.header.biCompression = compression;
    return dib;
}

constexpr uint32_t kRed = 0x00FF0000, kGreen = 0x0000FF00, kBlue = 0x000000FF;

struct DrawCase {
    const char *name;
    PackedDibHeader dib;
    Bytes bits;
    std::vector<uint32_t> want;  // top row first
    int depth = 32;              // of the drawn device bitmap
};
void PrintTo(const DrawCase &c, std::ostream *out) { *out << c.name; }

DrawCase monochrome(const char *name, LONG height) {
    // The caller's two colours do not count: two colours are black and white.
    PackedDibHeader dib = dibHeader(8, height, 1, BI_RGB);
    dib.colors[0] = {0, 0, 255, 0};
    dib.colors[1] = {0, 255, 0, 0};
    std::vector<uint32_t> want;
    for (int x = 0; x < 8; ++x) want.push_back(x < 4 ? kWhite : kBlack);
    for (int x = 0; x < 8; ++x) want.push_back(x < 4 ? kBlack : kWhite);
    // Two colours are drawn at one bit a pixel.
    return {name, dib, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}, want, 1};
}

DrawCase fourBitWithTable() {
    PackedDibHeader dib = dibHeader(2, -1, 4, BI_RGB);
    dib.header.biClrUsed = 3;        // the entries that follow the header
    dib.colors[1] = {255, 0, 0, 0};  // blue
    dib.colors[2] = {0, 255, 0, 0};  // green
    return {"FourBitsThroughTheTable", dib, {0x12, 0, 0, 0}, {kBlue, kGreen}};
}

DrawCase bitfields() {
    PackedDibHeader dib = dibHeader(2, -1, 32, BI_BITFIELDS);
    const uint32_t masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    std::memcpy(dib.colors, masks, sizeof(masks));
    return {"BitfieldMasksFollowTheHeader", dib, {0, 0, 0xFF, 0, 0xFF, 0, 0, 0}, {kRed, kBlue}};
}

class SaveImageDraws : public ::testing::TestWithParam<DrawCase> {};

TEST_P(SaveImageDraws, FirstRowAtTheTopAndHeightGivenBackPositive) {
    DrawCase c = GetParam();
    const LONG height = c.dib.header.biHeight < 0 ? -c.dib.header.biHeight : c.dib.header.biHeight;
    CExtWbmp codec;
    ASSERT_EQ(codec.SaveImage(c.dib.header, c.bits.data()), 1);
    EXPECT_EQ(c.dib.header.biHeight, height);
    ASSERT_NE(codec.conversionBitmap, nullptr);
    EXPECT_EQ(deviceBitsPerPixel(codec.conversionBitmap), c.depth);
    const Pixels got = devicePixels(codec.conversionBitmap);
    EXPECT_EQ(got.width, c.dib.header.biWidth);
    EXPECT_EQ(got.height, height);
    EXPECT_EQ(got.rgb, c.want);
}

INSTANTIATE_TEST_SUITE_P(Dibs, SaveImageDraws,
                         ::testing::Values(monochrome("MonochromeTopDown", -2),
                                           monochrome("MonochromeBottomUp", 2),
                                           DrawCase{"TwentyFourBits",
                                                    dibHeader(2, -1, 24, BI_RGB),
                                                    {0, 0, 255, 0, 255, 0, 0, 0},
                                                    {kRed, kGreen}},
                                           fourBitWithTable(), bitfields()),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedDraw {
    const char *name;
    PackedDibHeader dib;
    LONG heightAfter;
};
void PrintTo(const RefusedDraw &c, std::ostream *out) { *out << c.name; }

class SaveImageRefuses : public ::testing::TestWithParam<RefusedDraw> {};

TEST_P(SaveImageRefuses, ReturnsZeroAndHoldsNoBitmap) {
    RefusedDraw c = GetParam();
    ScratchDir dir;
    writeFile(dir.file("p.wbmp"), {0, 0, 1, 1, 0x80});
    CExtWbmp codec;
    CStringT path = widePath(dir.file("p.wbmp"));
    ASSERT_TRUE(codec.Decode(path));
    HBITMAP earlier = codec.conversionBitmap;
    ASSERT_NE(earlier, nullptr);

    Bytes bits(64, 0xFF);
    EXPECT_EQ(codec.SaveImage(c.dib.header, bits.data()), 0);
    EXPECT_EQ(codec.conversionBitmap, nullptr);
    EXPECT_EQ(c.dib.header.biHeight, c.heightAfter);
    EXPECT_EQ(GetObjectType(earlier), 0u) << "the earlier drawing is released";
}

INSTANTIATE_TEST_SUITE_P(
    Dibs, SaveImageRefuses,
    ::testing::Values(RefusedDraw{"CompressionFour", dibHeader(4, 2, 24, 4), 2},
                      RefusedDraw{"CompressionFive", dibHeader(4, -2, 24, 5), -2},
                      RefusedDraw{"DepthTheDrawingCannotTake", dibHeader(4, -2, 7, BI_RGB), 2}),
    [](const auto &info) { return std::string(info.param.name); });

// A header on its own, with nothing after it: SaveImage reads colour entries
// only where the header says they follow (biClrUsed entries, three masks for
// BI_BITFIELDS), and refuses a depth it does not draw before reading any.
struct LoneHeaderCase {
    const char *name;
    WORD bitCount;
    DWORD compression;
    DWORD headerSize;
    int result;
    uint32_t firstPixel;  // of the drawing, when there is one
};
void PrintTo(const LoneHeaderCase &c, std::ostream *out) { *out << c.name; }

class SaveImageLoneHeader : public ::testing::TestWithParam<LoneHeaderCase> {};

TEST_P(SaveImageLoneHeader, ReadsNothingPastIt) {
    const LoneHeaderCase &c = GetParam();
    // On the heap and exactly 40 bytes, so that a read beyond it is caught.
    auto header =
        std::make_unique<BITMAPINFOHEADER>(dibHeader(2, 1, c.bitCount, c.compression).header);
    header->biSize = c.headerSize;
    Bytes bits(16, 0x11);
    CExtWbmp codec;
    EXPECT_EQ(codec.SaveImage(*header, bits.data()), c.result);
    EXPECT_EQ(header->biHeight, 1);
    if (c.result == 0) {
        EXPECT_EQ(codec.conversionBitmap, nullptr);
        return;
    }
    const Pixels got = devicePixels(codec.conversionBitmap);
    ASSERT_EQ(got.width, 2);
    EXPECT_EQ(got.rgb[0], c.firstPixel);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SaveImageLoneHeader,
    ::testing::Values(
        // Without biClrUsed no table follows: 4 and 8 bits are an even gray ramp.
        LoneHeaderCase{"EightBitsGray", 8, BI_RGB, 40, 1, 0x111111},
        LoneHeaderCase{"FourBitsGray", 4, BI_RGB, 40, 1, 0x111111},
        // A longer header size does not move where the drawing reads entries.
        LoneHeaderCase{"EightBitsLongerHeaderSize", 8, BI_RGB, 108, 1, 0x111111},
        LoneHeaderCase{"OneBitBlackAndWhite", 1, BI_RGB, 40, 1, kBlack},
        LoneHeaderCase{"TwentyFourBits", 24, BI_RGB, 40, 1, 0x111111},
        LoneHeaderCase{"DepthThree", 3, BI_RGB, 40, 0, 0},
        LoneHeaderCase{"DepthZero", 0, BI_RGB, 40, 0, 0},
        LoneHeaderCase{"BitfieldsAtEightBits", 8, BI_BITFIELDS, 40, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ConversionBitmap, ReleasedWithTheCodecUnlessTaken) {
    ScratchDir dir;
    writeFile(dir.file("p.wbmp"), {0, 0, 1, 1, 0x80});
    CStringT path = widePath(dir.file("p.wbmp"));

    HBITMAP kept = nullptr;
    {
        CExtWbmp codec;
        ASSERT_TRUE(codec.Decode(path));
        kept = codec.conversionBitmap;
    }
    EXPECT_EQ(GetObjectType(kept), 0u);

    HBITMAP taken = nullptr;
    {
        CExtWbmp codec;
        ASSERT_TRUE(codec.Decode(path));
        taken = codec.conversionBitmap;
        codec.conversionBitmap = nullptr;  // the caller takes it
    }
    EXPECT_EQ(GetObjectType(taken), DWORD(OBJ_BITMAP));
    EXPECT_EQ(devicePixels(taken), rowPixels(1, 1, {0x80}));
    DeleteObject(taken);
}

class BitmapHandle : public ::testing::TestWithParam<int> {};

TEST_P(BitmapHandle, MonochromeCopyOfThePicture) {
    const int width = GetParam();
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Bytes rows;
    for (size_t i = 0; i < rowBytes * 3; ++i) rows.push_back(uint8_t(0x5A ^ (i * 29)));
    Bytes file = {0, 0, uint8_t(width), 3};
    file.insert(file.end(), rows.begin(), rows.end());
    ScratchDir dir;
    writeFile(dir.file("p.wbmp"), file);
    CExtWbmp codec;
    CStringT path = widePath(dir.file("p.wbmp"));
    ASSERT_TRUE(codec.Decode(path));

    HBITMAP bitmap = nullptr;
    codec.GetBitmapHandle(bitmap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_NE(bitmap, codec.conversionBitmap);
    EXPECT_EQ(deviceBitsPerPixel(bitmap), 1);
    EXPECT_EQ(devicePixels(bitmap), rowPixels(width, 3, rows));
    DeleteObject(bitmap);
}

// Row lengths of 1, 2 and 3 bytes: odd ones are padded to 2 bytes.
INSTANTIATE_TEST_SUITE_P(Widths, BitmapHandle, ::testing::Values(5, 16, 17));

}  // namespace
