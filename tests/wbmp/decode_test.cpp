// Decoding WBMP files: the header rules, the picture memory and the drawn
// device bitmap.
#include <gtest/gtest.h>

#include <cstring>

#include "CExtWbmp.h"
#include "test_support.h"
#include "wbmp_test_util.h"
#include "win_gdi.h"

using testsupport::ScratchDir;
using testsupport::writeFile;
using namespace wbmptest;

namespace {

Bytes concat(Bytes head, const Bytes &tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes pattern(size_t count, uint8_t seed) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = uint8_t(seed + i * 37);
    return out;
}

// The packed rows as the picture memory holds them, read through GetBits.
Bytes rowsThroughGetBits(CExtWbmp &codec, int height, size_t rowBytes) {
    Bytes out;
    for (int y = 0; y < height; ++y) {
        const unsigned char *row = codec.GetBits(DWORD(y));
        if (!row) return {};
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

struct ValidCase {
    const char *name;
    Bytes header;  // type, fixed header, width, height
    int width;
    int height;
    uint32_t sizeImage;
};
void PrintTo(const ValidCase &c, std::ostream *out) { *out << c.name; }

class DecodeValid : public ::testing::TestWithParam<ValidCase> {};

TEST_P(DecodeValid, HoldsTheRowsAndDrawsThem) {
    const ValidCase &c = GetParam();
    const size_t rowBytes = (size_t(c.width) + 7) / 8;
    const Bytes rows = pattern(rowBytes * size_t(c.height), uint8_t(c.width));
    ScratchDir dir;
    writeFile(dir.file("in.wbmp"), concat(c.header, rows));

    CExtWbmp codec;
    CStringT path = widePath(dir.file("in.wbmp"));
    ASSERT_TRUE(codec.Decode(path));
    EXPECT_TRUE(codec.IsValid());
    EXPECT_EQ(codec.fileWidth, c.width);
    EXPECT_EQ(codec.fileHeight, c.height);

    const BITMAPINFOHEADER &h = codec.infoHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.width);
    EXPECT_EQ(h.biHeight, c.height);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(h.biSizeImage, c.sizeImage);
    EXPECT_EQ(h.biClrUsed, 2u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(codec.GetSize(), LONG(c.sizeImage + 48));
    EXPECT_EQ(codec.GetPaletteSize(), 8u);

    // The picture memory starts with the file's rows, exactly as stored.
    ASSERT_NE(codec.GetDib(), nullptr);
    EXPECT_EQ(0, std::memcmp(codec.GetDib(), rows.data(), rows.size()));
    EXPECT_EQ(rowsThroughGetBits(codec, c.height, rowBytes), rows);
    EXPECT_EQ(codec.GetBits(DWORD(c.height)), nullptr);

    // Drawn upright at one bit a pixel, a set bit white.
    ASSERT_NE(codec.conversionBitmap, nullptr);
    EXPECT_EQ(deviceBitsPerPixel(codec.conversionBitmap), 1);
    EXPECT_EQ(devicePixels(codec.conversionBitmap), rowPixels(c.width, c.height, rows));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DecodeValid,
    ::testing::Values(
        ValidCase{"OnePixel", {0, 0, 0x01, 0x01}, 1, 1, 4},
        ValidCase{"Width127OneByte", {0, 0, 0x7F, 0x03}, 127, 3, 16 * 3},
        ValidCase{"Width128TwoBytes", {0, 0, 0x81, 0x00, 0x02}, 128, 2, 16 * 2},
        ValidCase{"Width300", {0, 0, 0x82, 0x2C, 0x02}, 300, 2, 40 * 2},
        ValidCase{"NineByTwo", {0, 0, 0x09, 0x02}, 9, 2, 8},
        ValidCase{"Width32NoPadding", {0, 0, 0x20, 0x04}, 32, 4, 16},
        // Groups that no longer fit in 32 bits fall off the top: 2^32 + 1.
        ValidCase{"GroupsFallOffTheTop", {0, 0, 0x90, 0x80, 0x80, 0x80, 0x01, 0x02}, 1, 2, 8},
        // Leading zero groups; the height field ends on the 20th byte.
        ValidCase{"HeaderEndsOnByte20", concat({0, 0}, concat(Bytes(15, 0x80), {0x01, 0x80, 0x02})),
                  1, 2, 8}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(DecodeValid, OneWhiteAndOneBlackPixelThroughGetPixel) {
    for (const auto &[byte, colour] :
         {std::pair<uint8_t, COLORREF>{0x80, RGB(255, 255, 255)}, {0x00, RGB(0, 0, 0)}}) {
        ScratchDir dir;
        writeFile(dir.file("p.wbmp"), {0, 0, 1, 1, byte});
        CExtWbmp codec;
        CStringT path = widePath(dir.file("p.wbmp"));
        ASSERT_TRUE(codec.Decode(path));
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ previous = SelectObject(memory, codec.conversionBitmap);
        EXPECT_EQ(GetPixel(memory, 0, 0) & 0xFFFFFF, colour) << "byte " << int(byte);
        SelectObject(memory, previous);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
}

struct RefusedCase {
    const char *name;
    Bytes bytes;
    LONG fileWidth;  // as read, or as left after construction (0)
    LONG fileHeight;
};
void PrintTo(const RefusedCase &c, std::ostream *out) { *out << c.name; }

class DecodeRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(DecodeRefused, ReturnsFalseAndHoldsNoPicture) {
    const RefusedCase &c = GetParam();
    ScratchDir dir;
    writeFile(dir.file("bad.wbmp"), c.bytes);
    CExtWbmp codec;
    CStringT path = widePath(dir.file("bad.wbmp"));
    EXPECT_FALSE(codec.Decode(path));
    EXPECT_FALSE(codec.IsValid());
    EXPECT_EQ(codec.conversionBitmap, nullptr);
    EXPECT_EQ(codec.fileWidth, c.fileWidth);
    EXPECT_EQ(codec.fileHeight, c.fileHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, DecodeRefused,
    ::testing::Values(
        RefusedCase{"Empty", {}, 0, 0}, RefusedCase{"OneByte", {0}, 0, 0},
        RefusedCase{"TypeOne", {1, 0, 1, 1, 0x80}, 0, 0},
        RefusedCase{"ExtensionHeader", {0, 0x80, 1, 1, 0x80}, 0, 0},
        RefusedCase{"FixedHeaderOne", {0, 0x01, 1, 1, 0x80}, 0, 0},
        // A width field of 20 or 30 bytes runs past the header area.
        RefusedCase{"WidthField20Bytes", concat({0, 0}, concat(Bytes(19, 0x80), {0x01, 0x01})), 0,
                    0},
        RefusedCase{"WidthField30Bytes", concat({0, 0}, concat(Bytes(29, 0x81), {0x01, 0x01})),
                    0x10204081, 0},
        RefusedCase{"WidthZero", {0, 0, 0x00, 0x05, 0}, 0, 5},
        RefusedCase{"HeightZero", {0, 0, 0x05, 0x00, 0}, 5, 0},
        // 2^32 - 1 in 32 bits is -1.
        RefusedCase{"WidthNegative", {0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0}, -1, 1},
        RefusedCase{"HeightFieldUnfinished", {0, 0, 0x01, 0x81}, 1, 1},
        // The height's last byte is the 21st: outside the header area.
        RefusedCase{"HeightEndsOnByte21",
                    concat({0, 0}, concat(Bytes(16, 0x80), {0x01, 0x80, 0x02, 0xFF})), 1, 0},
        // stride 2^28 bytes x 16 rows + 48 does not fit in 32 bits.
        RefusedCase{
            "PictureMemoryOver32Bits", {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x10}, 0x7FFFFFFF, 16},
        // stride 2^28 bytes x 4 rows + 48: more than the 1 GiB one load may
        // take, from a file of eight bytes.
        RefusedCase{"PictureMemoryOverTheBudget",
                    {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x04},
                    0x7FFFFFFF,
                    4}),
    [](const auto &info) { return std::string(info.param.name); });

// A refused file leaves a picture the object holds as it was, with the
// sides it was read with.
TEST_P(DecodeRefused, LeavesTheEarlierPictureAsItWas) {
    const RefusedCase &c = GetParam();
    ScratchDir dir;
    writeFile(dir.file("good.wbmp"), {0, 0, 9, 2, 0xAB, 0xCD, 0xEF, 0x01});
    writeFile(dir.file("bad.wbmp"), c.bytes);
    CExtWbmp codec;
    CStringT good = widePath(dir.file("good.wbmp"));
    CStringT bad = widePath(dir.file("bad.wbmp"));
    ASSERT_TRUE(codec.Decode(good));
    void *block = codec.GetDib();
    HBITMAP drawing = codec.conversionBitmap;

    EXPECT_FALSE(codec.Decode(bad));
    EXPECT_EQ(codec.fileWidth, 9);
    EXPECT_EQ(codec.fileHeight, 2);
    EXPECT_EQ(codec.infoHeader.biWidth, 9);
    EXPECT_EQ(codec.infoHeader.biHeight, 2);
    EXPECT_EQ(codec.GetDib(), block);
    EXPECT_EQ(codec.conversionBitmap, drawing);
    EXPECT_EQ(devicePixels(drawing), rowPixels(9, 2, {0xAB, 0xCD, 0xEF, 0x01}));
}

TEST(DecodeRefused, MissingFile) {
    ScratchDir dir;
    CExtWbmp codec;
    CStringT path = widePath(dir.file("absent.wbmp"));
    EXPECT_FALSE(codec.Decode(path));
    EXPECT_FALSE(codec.IsValid());
}

TEST(DecodeShortFile, MissingRowsAreBlack) {
    // 16 x 4 promises 8 bytes of rows; the file has the first row only.
    ScratchDir dir;
    writeFile(dir.file("short.wbmp"), {0, 0, 0x10, 0x04, 0xFF, 0xF0});
    CExtWbmp codec;
    CStringT path = widePath(dir.file("short.wbmp"));
    ASSERT_TRUE(codec.Decode(path));
    const Bytes rows = {0xFF, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(rowsThroughGetBits(codec, 4, 2), rows);
    EXPECT_EQ(devicePixels(codec.conversionBitmap), rowPixels(16, 4, rows));
}

TEST(DecodeShortFile, HalfARowIsPaddedWithBlack) {
    ScratchDir dir;
    writeFile(dir.file("short.wbmp"), {0, 0, 0x18, 0x02, 0xAA});
    CExtWbmp codec;
    CStringT path = widePath(dir.file("short.wbmp"));
    ASSERT_TRUE(codec.Decode(path));
    const Bytes rows = {0xAA, 0, 0, 0, 0, 0};
    EXPECT_EQ(rowsThroughGetBits(codec, 2, 3), rows);
    EXPECT_EQ(devicePixels(codec.conversionBitmap), rowPixels(24, 2, rows));
}

// Pictures beyond the bounds the library keeps for every picture it hands
// on are decoded but not drawn: a header of a few bytes must not cost
// gigabytes of device bitmap.
TEST(DecodeWithoutDrawing, PicturesTooLargeToDraw) {
    struct Case {
        Bytes header;
        int width, height;
    };
    for (const Case &c : {Case{{0, 0, 0x84, 0x80, 0x00, 0x02}, 65536, 2},
                          Case{{0, 0, 0x01, 0x84, 0x80, 0x00}, 1, 65536},
                          Case{{0, 0, 0x81, 0x80, 0x01, 0x81, 0x80, 0x01}, 16385, 16385},
                          Case{{0, 0, 0x83, 0xFF, 0x7F, 0x83, 0xFF, 0x7F}, 65535, 65535},
                          Case{{0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}, 0x7FFFFFFF, 1}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ScratchDir dir;
        writeFile(dir.file("big.wbmp"), concat(c.header, {0xC3, 0x81}));
        CExtWbmp codec;
        CStringT path = widePath(dir.file("big.wbmp"));
        ASSERT_TRUE(codec.Decode(path));
        EXPECT_EQ(codec.infoHeader.biWidth, c.width);
        EXPECT_EQ(codec.infoHeader.biHeight, c.height);
        EXPECT_EQ(codec.conversionBitmap, nullptr);
        const unsigned char *first = codec.GetBits(0);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first[0], 0xC3);
        const unsigned char *last = codec.GetBits(DWORD(c.height - 1));
        ASSERT_NE(last, nullptr);
        if (c.height > 1) {
            EXPECT_EQ(last[0], 0) << "rows the file does not supply are black";
        }
        // Nor does the monochrome copy of the picture get made.
        HBITMAP monochrome = reinterpret_cast<HBITMAP>(1);
        codec.GetBitmapHandle(monochrome);
        EXPECT_EQ(monochrome, nullptr);
    }
}

TEST(DecodeTwice, SecondPictureReplacesTheFirst) {
    ScratchDir dir;
    writeFile(dir.file("a.wbmp"), {0, 0, 9, 2, 0xAB, 0xCD, 0xEF, 0x01});
    writeFile(dir.file("b.wbmp"), {0, 0, 1, 1, 0x80});
    writeFile(dir.file("bad.wbmp"), {1, 0, 1, 1, 0x80});
    CExtWbmp codec;
    CStringT a = widePath(dir.file("a.wbmp"));
    CStringT b = widePath(dir.file("b.wbmp"));
    CStringT bad = widePath(dir.file("bad.wbmp"));
    ASSERT_TRUE(codec.Decode(a));
    HBITMAP first = codec.conversionBitmap;
    ASSERT_TRUE(codec.Decode(b));
    EXPECT_EQ(codec.infoHeader.biWidth, 1);
    EXPECT_EQ(codec.GetSize(), 52);
    EXPECT_EQ(*codec.GetBits(0), 0x80);
    // The first drawing was this object's and is given up, not leaked.
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(devicePixels(codec.conversionBitmap), rowPixels(1, 1, {0x80}));

    // A refused header leaves the picture in place.
    EXPECT_FALSE(codec.Decode(bad));
    ASSERT_TRUE(codec.IsValid());
    EXPECT_EQ(*codec.GetBits(0), 0x80);
    EXPECT_NE(codec.conversionBitmap, nullptr);
}

TEST(PictureMemory, UndecodedObjectReportsNothing) {
    CExtWbmp codec;
    EXPECT_FALSE(codec.IsValid());
    EXPECT_EQ(codec.GetDib(), nullptr);
    EXPECT_EQ(codec.GetSize(), 0);
    EXPECT_EQ(codec.GetPaletteSize(), 0u);
    EXPECT_EQ(codec.GetBits(0), nullptr);
    EXPECT_EQ(codec.GetPalette(), nullptr);
    EXPECT_EQ(codec.conversionBitmap, nullptr);
    codec.SetGrayPalette();  // nothing to set
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    codec.GetBitmapHandle(bitmap);
    EXPECT_EQ(bitmap, nullptr);
}

// Every address handed out lies inside the picture memory, and the colour
// table names black and white without overlapping the rows.
TEST(PictureMemory, AddressesStayInsideTheBlock) {
    ScratchDir dir;
    const Bytes rows = pattern(2 * 5, 3);  // 9 x 5
    writeFile(dir.file("p.wbmp"), concat({0, 0, 9, 5}, rows));
    CExtWbmp codec;
    CStringT path = widePath(dir.file("p.wbmp"));
    ASSERT_TRUE(codec.Decode(path));
    const auto *begin = static_cast<unsigned char *>(codec.GetDib());
    const unsigned char *end = begin + codec.GetSize();

    for (DWORD row = 0; row < 5; ++row) {
        const unsigned char *bits = codec.GetBits(row);
        ASSERT_NE(bits, nullptr);
        EXPECT_GE(bits, begin);
        EXPECT_LE(bits + 2, end);
    }
    for (DWORD row : {5u, 6u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(codec.GetBits(row), nullptr) << row;

    const tagRGBQUAD *colors = codec.GetPalette();
    ASSERT_NE(colors, nullptr);
    const auto *table = reinterpret_cast<const unsigned char *>(colors);
    EXPECT_GE(table, begin + rows.size());
    EXPECT_LE(table + codec.GetPaletteSize(), end);
    const auto isColor = [](const tagRGBQUAD &c, BYTE level) {
        return c.rgbBlue == level && c.rgbGreen == level && c.rgbRed == level;
    };
    EXPECT_TRUE(isColor(colors[0], 0));
    EXPECT_TRUE(isColor(colors[1], 255));

    codec.SetGrayPalette();
    EXPECT_TRUE(isColor(colors[0], 0));
    EXPECT_TRUE(isColor(colors[1], 255));
    EXPECT_EQ(0, std::memcmp(begin, rows.data(), rows.size()));
}

}  // namespace
