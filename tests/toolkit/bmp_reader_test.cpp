// The BMP reader over a table of valid and malformed files.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "bmp_builder.h"
#include "file/codecs/bmp_codec.h"
#include "file/codecs/bmp_header.h"
#include "file/source.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::BmpFields;
using tktest::buildBmp;
using tktest::Bytes;

// Runs the BMP reader over files assembled in memory. Small helpers each change one property of a
// file description, buildBmp turns the result into bytes, and a table pairs those bytes with the
// expected statuses, depth, size and sample pixels. One loop sniffs, reads the header and loads
// each file from the same source, then compares. Damaged files fall into two kinds: those that
// give no picture, and those that end early but still keep what was decoded. Separate tests cover
// the requested channel order and the signature check.
struct Pixel {
    int32_t x, y;
    uint32_t argb;  // alpha only for 32-bit pictures
};

// A depth of 0 means the load must leave no picture, and the size and pixels are then ignored. A
// failing loadStatus can still go with a nonzero depth: a file that ends early reports an error
// yet keeps a partial picture. Good files have status 1 in both columns.
struct ReadCase {
    std::string name;
    Bytes file;
    int infoStatus;
    int loadStatus;
    int32_t depth = 0;  // of a load that gives a picture
    int32_t width = 0, height = 0;
    std::vector<Pixel> pixels = {};
};

// Entry i is red i, green 2i modulo 256 and blue 255 - i, so no two entries match and a wrong
// index shows up as a wrong colour. Entry 5 is 0x050AFA. A shorter ramp is a prefix of a longer
// one, so entry 8 of the 256-colour ramp also serves for the 9-colour file.
std::vector<uint32_t> ramp(int count) {
    std::vector<uint32_t> palette;
    for (int i = 0; i < count; ++i)
        palette.push_back(uint32_t(i) << 16 | uint32_t(i * 2 & 0xFF) << 8 | uint32_t(255 - i));
    return palette;
}

// The pixel bytes are stored as given, so the caller supplies the row padding to 4 bytes and the
// row order. A negative height declares the top row first.
BmpFields bmpFields(int32_t width, int32_t height, uint16_t bits, Bytes pixels) {
    BmpFields s;
    s.width = width;
    s.height = height;
    s.bitCount = bits;
    s.pixels = std::move(pixels);
    return s;
}

// The helpers take and return the description by value, so they nest in one expression. This one
// leaves the header's colour count at 0; colorsUsed sets that separately.
BmpFields withPalette(BmpFields s, std::vector<uint32_t> palette) {
    s.palette = std::move(palette);
    return s;
}

BmpFields compressed(BmpFields s, uint32_t compression) {
    s.compression = compression;
    return s;
}

// The size also steers the layout in buildBmp: 12 gives 16-bit dimensions and 3-byte palette
// entries, 40 puts the masks after the header, and a larger size puts them inside it.
BmpFields header(BmpFields s, uint32_t infoSize) {
    s.infoSize = infoSize;
    return s;
}

BmpFields masks(BmpFields s, std::vector<uint32_t> m) {
    s.masks = std::move(m);
    return s;
}

// Only the offset field changes; buildBmp still places the pixels right after the colour table.
// That lets a case point into the header or past the end of the file.
BmpFields offset(BmpFields s, int64_t dataOffset) {
    s.dataOffset = dataOffset;
    return s;
}

// The count goes into the header without regard to the palette actually stored, so the two can
// disagree.
BmpFields colorsUsed(BmpFields s, uint32_t count) {
    s.colorsUsed = count;
    return s;
}

// The size field in the file header still states the full length afterwards. The size must be
// below the current one, since a larger one would append zeros.
Bytes truncated(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// Pixel positions count from the top, while most of these files store the bottom row first. In the
// 1-bit case the first stored row, 0xC0, therefore sets pixels 0 and 1 of y = 1, and the 0x40 in
// the next row sets pixel 9 of y = 0. In the 565 case 0x0400 is green 32 of 63, which is 129.5 and
// is cut to 0x81.
std::vector<ReadCase> cases() {
    const uint32_t red = 0xFF0000, blue = 0x0000FF;
    const std::vector<uint32_t> ramp256 = ramp(256);
    auto rampAt = [&](int i) { return ramp256[size_t(i)]; };
    const Bytes rows24 = {// bottom row: (1,2,3) (4,5,6) (7,8,9), padded to 12 bytes
                          3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0,
                          // top row
                          30, 20, 10, 60, 50, 40, 90, 80, 70, 0, 0, 0};
    // The long RLE8 case decodes as follows. A run puts 5 at x 0 and 1 of y = 2; the literal 1, 2,
    // 3 fills x 2 and 3, and its third value falls beyond the width. End of line moves to y = 1,
    // the delta (1, 1) to x = 1 of y = 0, and a run writes 9 there. Skipped pixels read as index
    // 0. In the RLE4 case 0x12 repeated for three pixels gives 1, 2, 1, then the literal adds 4, 5
    // and drops 6.
    std::vector<ReadCase> all = {
        {"1-bit bottom up",
         buildBmp(
             withPalette(bmpFields(10, 2, 1, {0xC0, 0x00, 0, 0, 0x00, 0x40, 0, 0}), {blue, red})),
         1,
         1,
         1,
         10,
         2,
         {{0, 1, red}, {1, 1, red}, {2, 1, blue}, {9, 0, red}, {0, 0, blue}, {8, 0, blue}}},
        {"4-bit",
         buildBmp(withPalette(bmpFields(3, 1, 4, {0x12, 0x30, 0, 0}), ramp(16))),
         1,
         1,
         4,
         3,
         1,
         {{0, 0, ramp(16)[1]}, {1, 0, ramp(16)[2]}, {2, 0, ramp(16)[3]}}},
        {"8-bit top down",
         buildBmp(withPalette(bmpFields(2, -2, 8, {5, 6, 0, 0, 7, 8, 0, 0}), ramp256)),
         1,
         1,
         8,
         2,
         2,
         {{0, 0, rampAt(5)}, {1, 0, rampAt(6)}, {0, 1, rampAt(7)}, {1, 1, rampAt(8)}}},
        {"8-bit with fewer colours",
         buildBmp(colorsUsed(withPalette(bmpFields(1, 1, 8, {8, 0, 0, 0}), ramp(9)), 9)),
         1,
         1,
         8,
         1,
         1,
         {{0, 0, rampAt(8)}}},
        {"colour count clamped by the data offset",
         buildBmp(
             colorsUsed(withPalette(bmpFields(2, 1, 8, {1, 0, 0, 0}), {blue, red}), 0x7FFFFFFF)),
         1,
         1,
         8,
         2,
         1,
         {{0, 0, red}, {1, 0, blue}}},
        {"16-bit 555",
         buildBmp(bmpFields(2, 1, 16, {0x00, 0x7C, 0x1F, 0x00})),
         1,
         1,
         24,
         2,
         1,
         {{0, 0, red}, {1, 0, blue}}},
        {"16-bit 565 bit fields",
         buildBmp(masks(compressed(bmpFields(3, 1, 16, {0x00, 0xF8, 0xE0, 0x07, 0x00, 0x04, 0, 0}),
                                   BI_BITFIELDS),
                        {0xF800, 0x07E0, 0x001F})),
         1,
         1,
         24,
         3,
         1,
         {{0, 0, red}, {1, 0, 0x00FF00}, {2, 0, 0x008100}}},
        {"24-bit bottom up",
         buildBmp(bmpFields(3, 2, 24, rows24)),
         1,
         1,
         24,
         3,
         2,
         {{0, 1, 0x010203}, {2, 1, 0x070809}, {0, 0, 0x0A141E}, {2, 0, 0x46505A}}},
        {"24-bit with the 108-byte header",
         buildBmp(header(bmpFields(3, 2, 24, rows24), 108)),
         1,
         1,
         24,
         3,
         2,
         {{1, 1, 0x040506}}},
        {"32-bit without alpha",
         buildBmp(bmpFields(2, 1, 32, {3, 2, 1, 0x80, 6, 5, 4, 0x80})),
         1,
         1,
         24,
         2,
         1,
         {{0, 0, 0x010203}, {1, 0, 0x040506}}},
        {"32-bit with an alpha bit field",
         buildBmp(masks(compressed(header(bmpFields(2, 1, 32, {3, 2, 1, 0x80, 6, 5, 4, 0xFF}), 124),
                                   BI_BITFIELDS),
                        {0xFF0000, 0xFF00, 0xFF, 0xFF000000})),
         1,
         1,
         32,
         2,
         1,
         {{0, 0, 0x80010203}, {1, 0, 0xFF040506}}},
        {"16-bit with alpha bit fields after the header",
         buildBmp(
             masks(compressed(bmpFields(1, 1, 16, {0xFF, 0x8F, 0, 0}), tk::bmp::kAlphaBitfields),
                   {0x0F00, 0x00F0, 0x000F, 0xF000})),
         1,
         1,
         24,
         1,
         1,
         {{0, 0, 0xFFFFFF}}},
        {"alpha bit fields in a header without room for them",
         buildBmp(masks(
             compressed(header(bmpFields(1, 1, 32, {0, 0, 0, 0}), 52), tk::bmp::kAlphaBitfields),
             {0xFF0000, 0xFF00, 0xFF})),
         TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"32-bit with other bit fields",
         buildBmp(masks(compressed(bmpFields(1, 1, 32, {0, 3, 2, 1}), BI_BITFIELDS),
                        {0xFF000000, 0xFF0000, 0xFF00})),
         1,
         1,
         24,
         1,
         1,
         {{0, 0, 0x010203}}},
        {"RLE8 runs, literal, delta, end of line and end of picture",
         buildBmp(compressed(
             withPalette(bmpFields(4, 3, 8, {2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 1, 9, 0, 1}),
                         ramp256),
             BI_RLE8)),
         1,
         1,
         8,
         4,
         3,
         {{0, 2, rampAt(5)},
          {1, 2, rampAt(5)},
          {2, 2, rampAt(1)},
          {3, 2, rampAt(2)},
          {0, 1, rampAt(0)},
          {0, 0, rampAt(0)},
          {1, 0, rampAt(9)}}},
        {"RLE4 runs and an odd literal",
         buildBmp(compressed(
             withPalette(bmpFields(5, 1, 4, {3, 0x12, 0, 3, 0x45, 0x60, 0, 1}), ramp(16)),
             BI_RLE4)),
         1,
         1,
         4,
         5,
         1,
         {{0, 0, ramp(16)[1]},
          {1, 0, ramp(16)[2]},
          {2, 0, ramp(16)[1]},
          {3, 0, ramp(16)[4]},
          {4, 0, ramp(16)[5]}}},
        {"RLE8 delta beyond the picture",
         buildBmp(
             compressed(withPalette(bmpFields(2, 2, 8, {0, 2, 255, 255, 1, 7}), ramp256), BI_RLE8)),
         1,
         1,
         8,
         2,
         2,
         {{0, 0, rampAt(0)}}},
        {"OS/2 core header",
         buildBmp(header(withPalette(bmpFields(2, 1, 8, {3, 4, 0, 0}), ramp256), 12)),
         1,
         1,
         8,
         2,
         1,
         {{0, 0, rampAt(3)}, {1, 0, rampAt(4)}}},

        // Malformed headers.
        {"zero width", buildBmp(bmpFields(0, 1, 24, {0, 0, 0, 0})), TK_ERR_FILE_CORRUPT,
         TK_ERR_FILE_CORRUPT},
        {"negative width", buildBmp(bmpFields(-5, 1, 24, {})), TK_ERR_FILE_CORRUPT,
         TK_ERR_FILE_CORRUPT},
        {"zero height", buildBmp(bmpFields(1, 0, 24, {})), TK_ERR_FILE_CORRUPT,
         TK_ERR_FILE_CORRUPT},
        {"7 bits per pixel", buildBmp(bmpFields(1, 1, 7, {0, 0, 0, 0})), TK_ERR_FILE_FORMAT,
         TK_ERR_FILE_FORMAT},
        {"2 bits per pixel", buildBmp(withPalette(bmpFields(1, 1, 2, {0, 0, 0, 0}), ramp(4))),
         TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"embedded JPEG", buildBmp(compressed(bmpFields(1, 1, 24, {0, 0, 0, 0}), 4)),
         TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"RLE8 at 24 bits", buildBmp(compressed(bmpFields(1, 1, 24, {0, 1}), BI_RLE8)),
         TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"top-down RLE8",
         buildBmp(compressed(withPalette(bmpFields(1, -1, 8, {0, 1}), ramp256), BI_RLE8)),
         TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"unknown header size", buildBmp(header(bmpFields(1, 1, 24, {0, 0, 0, 0}), 20)),
         TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"data offset inside the header", buildBmp(offset(bmpFields(1, 1, 24, {0, 0, 0, 0}), 20)),
         TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"palette without room before the data",
         buildBmp(offset(withPalette(bmpFields(1, 1, 8, {0, 0, 0, 0}), ramp(4)), 56)),
         TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"wider than the limit", buildBmp(bmpFields(70000, 1, 24, {})), 1, TK_ERR_NO_MEMORY},
        {"more pixels than the limit", buildBmp(bmpFields(20000, -20000, 24, {})), 1,
         TK_ERR_NO_MEMORY},

        // Files that end early.
        {"header cut short", truncated(buildBmp(bmpFields(1, 1, 24, {0, 0, 0, 0})), 30),
         TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"palette longer than the file",
         truncated(buildBmp(withPalette(bmpFields(1, 1, 8, {0, 0, 0, 0}), ramp256)), 54 + 40),
         TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"data offset past the end",
         buildBmp(offset(bmpFields(2, 2, 24, rows24), 5000)),
         1,
         TK_ERR_INCOMPLETE,
         24,
         2,
         2,
         {{0, 0, 0}, {1, 1, 0}}},
        {"rows cut short",
         truncated(buildBmp(bmpFields(3, 2, 24, rows24)), 54 + 12 + 5),
         1,
         TK_ERR_INCOMPLETE,
         24,
         3,
         2,
         {{0, 1, 0x010203}, {2, 1, 0x070809}, {0, 0, 0}}},
        {"RLE8 without its end",
         buildBmp(compressed(withPalette(bmpFields(4, 2, 8, {2, 5}), ramp256), BI_RLE8)),
         1,
         TK_ERR_INCOMPLETE,
         8,
         4,
         2,
         {{1, 1, rampAt(5)}, {2, 1, rampAt(0)}}},
        {"RLE8 literal cut short",
         buildBmp(compressed(withPalette(bmpFields(4, 1, 8, {0, 5, 1, 2}), ramp256), BI_RLE8)),
         1,
         TK_ERR_INCOMPLETE,
         8,
         4,
         1,
         {{0, 0, rampAt(1)}, {1, 0, rampAt(2)}, {2, 0, rampAt(0)}}},
    };
    // Some expected results depend on byte counts. The huge colour count is cut to 2 because the
    // data begins at 62 and (62 - 54) / 4 = 2, while an offset of 56 leaves no room for even one
    // entry. For rows cut short, the complete bottom row survives and the 5 bytes of the top row
    // do not show. Oversized pictures pass readInfo and fail only on load.
    return all;
}

TEST(BmpReader, TableOfValidAndMalformedFiles) {
    // Compared again after the loop, when each iteration's bitmap has been destroyed, so a failed
    // or partial load that leaks a picture is noticed.
    const uint32_t live = tk_live_bitmap_count();
    for (const ReadCase &c : cases()) {
        SCOPED_TRACE(c.name);
        const tk::ByteSpan bytes{c.file.data(), c.file.size()};
        // This holds for the malformed files too: their signature is intact, and the damage lies
        // behind it.
        ASSERT_TRUE(tk::formatForCode(TK_FMT_BMP)->sniff(bytes));
        tk::ImageInfo info;
        // One source serves both calls, so load has to work wherever readInfo left off reading.
        tk::MemorySource source(bytes);
        EXPECT_EQ(tk::kBmpCodec.readInfo(source, tk::DecodeRequest{}, &info), c.infoStatus);
        Bitmap bitmap;
        tk::BitmapSink sink(bitmap.get());
        tk::ImageInfo loaded;
        ASSERT_EQ(tk::kBmpCodec.load(source, tk::DecodeRequest{}, sink, &loaded), c.loadStatus);
        if (c.depth == 0) {
            EXPECT_FALSE(tk_has_bitmap(bitmap.get()));
            continue;
        }
        ASSERT_TRUE(tk_has_bitmap(bitmap.get()));
        EXPECT_EQ(info.format, TK_FMT_BMP);
        // The reported depth is that of the loaded picture, not of the file: a 16-bit file reports
        // 24, and so does a 32-bit file without an alpha mask.
        EXPECT_EQ(info.bitsPerPixel, c.depth);
        // Byte 14 is the low byte of the info header's size, so 12 marks the core header. The
        // others store 2835 pixels per metre, and 2835 * 0.0254 = 72.01.
        EXPECT_EQ(info.xResolution, c.file[14] == 12 ? 0 : 72);  // the core header has none
        EXPECT_EQ(bitmap->BitsPerPixel, c.depth);
        EXPECT_EQ(bitmap->Width, c.width);
        EXPECT_EQ(bitmap->Height, c.height);
        EXPECT_EQ(loaded.flags, c.depth == 32 ? uint32_t(TK_INFO_ALPHA) : 0u);
        for (const Pixel &p : c.pixels) {
            uint32_t argb = 0;
            ASSERT_TRUE(tk_get_pixel(bitmap.get(), p.x, p.y, &argb));
            // The whole value is compared, so pictures of up to 24 bits must report an alpha byte
            // of 0.
            EXPECT_EQ(argb, p.argb) << "at " << p.x << "," << p.y;
        }
    }
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST(BmpReader, HonoursARequestForRgbOrder) {
    const Bytes file = buildBmp(bmpFields(2, 1, 24, {3, 2, 1, 6, 5, 4, 0, 0}));
    Bitmap bitmap;
    tk::BitmapSink sink(bitmap.get());
    tk::ImageInfo info;
    tk::DecodeRequest request;
    // The file stores blue first, 3, 2, 1. In RGB order the first byte in memory has to be the red
    // 1, while the colour read through rgbAt is the same in either order.
    request.order = TK_ORDER_RGB;
    tk::MemorySource source({file.data(), file.size()});
    ASSERT_EQ(tk::kBmpCodec.load(source, request, sink, &info), TK_SUCCESS);
    EXPECT_EQ(bitmap->Order, TK_ORDER_RGB);
    EXPECT_EQ(bitmap.row(0)[0], 1);
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 1, 0), 0x040506u);
}

TEST(BmpReader, SniffsOnlyTheSignature) {
    const uint8_t bm[] = {'B', 'M'}, ba[] = {'B', 'A', 0, 0};
    EXPECT_TRUE(tk::formatForCode(TK_FMT_BMP)->sniff({bm, 2}));
    // One byte is too short to hold the signature, so the length has to be checked before the
    // second letter is read.
    EXPECT_FALSE(tk::formatForCode(TK_FMT_BMP)->sniff({bm, 1}));
    EXPECT_FALSE(tk::formatForCode(TK_FMT_BMP)->sniff({ba, 4}));
}

}  // namespace
