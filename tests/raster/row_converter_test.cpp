// The one row converter: every fast path gives the bytes of the general
// path, and the general path reads and writes each layout as it is laid out.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/pixel_format.h"

namespace {

using raster::Layout;
using raster::PixelFormat;

// The pair sweep uses this list for both sides, so its 16 layouts give 256 pairs. A layout missing
// here would not have its fast paths compared with the general path.
constexpr Layout kLayouts[] = {
    Layout::Index1, Layout::Index4, Layout::Index8, Layout::Masked16,
    Layout::Gray16, Layout::Gray8,  Layout::Bgr24,  Layout::Rgb24,
    Layout::Bgrx32, Layout::Bgra32, Layout::Rgba32, Layout::Masked32,
    Layout::Bgr48,  Layout::Rgb48,  Layout::Bgra64, Layout::Rgba64,
};

// Supplies one format for each layout, all indexed ones reading the same table. The fixed seed
// makes a failure repeat exactly, as std::mt19937 gives the same numbers on every platform.
struct Formats {
    Formats() {
        std::mt19937 random(7);
        // The cast keeps the low eight bits. The fourth byte of each entry is random as well, so
        // both paths have to treat it alike.
        for (uint8_t &b : table) b = uint8_t(random());
    }
    PixelFormat of(Layout layout) const {
        switch (layout) {
            case Layout::Index1:
                return raster::indexedFormat(1, table, 2, raster::ColorTableKind::Arbitrary);
            case Layout::Index4:
                return raster::indexedFormat(4, table, 16, raster::ColorTableKind::Arbitrary);
            case Layout::Index8:
                // Fewer entries than indices: the others read as black.
                return raster::indexedFormat(8, table, 200, raster::ColorTableKind::Arbitrary);
            case Layout::Masked16:
                return raster::maskedFormat(16, 0x7C00, 0x03E0, 0x001F);
            case Layout::Masked32:
                // Ten bits a channel, red in bits 20 to 29, green in 10 to 19 and blue in 0 to 9.
                // Channels wider than a byte and two bits outside every mask keep this apart from
                // the plain 32-bit layouts.
                return raster::maskedFormat(32, 0x3FF00000, 0x000FFC00, 0x000003FF);
            default:
                // The remaining layouts need neither a colour table nor masks.
                return raster::plainFormat(layout);
        }
    }
    uint8_t table[256 * 4];
};

// Runs the same random pixels through convert and convertGeneral for each pair that has a fast
// path and compares whole buffers, so the general path is the reference. Its own correctness is
// checked by the tests after this one.
TEST(RowConverter, EveryFastPathGivesTheGeneralPathsBytes) {
    const Formats formats;
    std::mt19937 random(11);
    constexpr int kCount = 301;  // more than one chunk of the general path
    // Eight bytes is the widest pixel in the list. The four spare pixels leave room for the
    // offsets: reading starts at pixel 3 and ends before 3 + 301 = 304, within the 305 that fit.
    std::vector<uint8_t> in((kCount + 4) * 8);
    for (uint8_t &b : in) b = uint8_t(random());
    int fastPaths = 0;
    for (Layout from : kLayouts) {
        for (Layout to : kLayouts) {
            const raster::RowConverter converter(formats.of(from), formats.of(to));
            // Pairs without a fast path are passed over, which is why the count at the end is
            // needed: if fast() were false everywhere, this loop alone would still succeed.
            if (!converter.fast()) continue;
            ++fastPaths;
            SCOPED_TRACE(::testing::Message() << "layouts " << int(from) << " -> " << int(to));
            // Both buffers start with the same filler, so a stray write before pixel 2 or after
            // the last one shows up as a difference too. Starting at pixels 3 and 2 also makes
            // one-bit rows begin inside a byte, at different bits on each side.
            std::vector<uint8_t> fast((kCount + 4) * 8, 0x5A), general(fast);
            converter.convert(in.data(), 3, fast.data(), 2, kCount);
            converter.convertGeneral(in.data(), 3, general.data(), 2, kCount);
            ASSERT_EQ(fast, general);
        }
    }
    // The pairs pictures and surfaces meet most are served fast.
    for (const auto &[from, to] : {std::pair{Layout::Bgr24, Layout::Bgrx32},
                                   {Layout::Bgra32, Layout::Rgb24},
                                   {Layout::Index8, Layout::Bgra32},
                                   {Layout::Bgrx32, Layout::Bgrx32},
                                   {Layout::Rgb24, Layout::Gray8}})
        EXPECT_TRUE(raster::RowConverter(formats.of(from), formats.of(to)).fast())
            << int(from) << " -> " << int(to);
    EXPECT_GT(fastPaths, 20);
}

// One pixel of each layout read into the working form, and the working
// form written back.
struct LayoutCase {
    const char *name;
    PixelFormat format;
    std::vector<uint8_t> stored;   // pixel 1 of the row (pixel 0 is zero bits)
    uint32_t bgra;                 // what it reads as, 0xAARRGGBB
    std::vector<uint8_t> written;  // what writing `bgra` at pixel 1 stores
};

// Each case reads pixel 1 into the working form, then writes the result back into the same format.
// `written` differs from `stored` where the trip loses bits: the word 0x1234 of gray 16 reads as
// 0x12 and goes back as 0x1212.
TEST(RowConverter, ReadsAndWritesEachLayout) {
    const uint8_t ramp[4 * 4] = {0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0};
    // Indices are eight bits wide but the table has only four levels, 85 apart, so index 9 lies
    // past its end. It reads as black, and black then goes back as entry 0.
    const PixelFormat gray2 = raster::indexedFormat(8, ramp, 4, raster::ColorTableKind::GrayRamp);
    const LayoutCase cases[] = {
        // 555 words widen by repeating their bits; the top bit is not a channel.
        {"masked 16",
         raster::maskedFormat(16, 0x7C00, 0x03E0, 0x001F),
         {0x1F, 0xFC},
         0xFFFF00FF,
         {0x1F, 0x7C}},
        {"gray 16", raster::plainFormat(Layout::Gray16), {0x34, 0x12}, 0xFF121212, {0x12, 0x12}},
        {"gray 8", raster::plainFormat(Layout::Gray8), {200}, 0xFFC8C8C8, {200}},
        {"rgb 24", raster::plainFormat(Layout::Rgb24), {1, 2, 3}, 0xFF010203, {1, 2, 3}},
        {"bgrx 32: the fourth byte reads opaque, is written 0",
         raster::plainFormat(Layout::Bgrx32),
         {1, 2, 3, 77},
         0xFF030201,
         {1, 2, 3, 0}},
        {"rgba 32", raster::plainFormat(Layout::Rgba32), {1, 2, 3, 4}, 0x04010203, {1, 2, 3, 4}},
        {"x8r8g8b8 masks are bgrx 32",
         raster::maskedFormat(32, 0xFF0000, 0xFF00, 0xFF),
         {1, 2, 3, 9},
         0xFF030201,
         {1, 2, 3, 0}},
        {"rgba 64 keeps the high bytes",
         raster::plainFormat(Layout::Rgba64),
         {0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44},
         0x44112233,
         {0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0x44, 0x44}},
        {"an index past the table reads black", gray2, {9}, 0xFF000000, {0}},
        {"gray ramp: the nearest level", gray2, {2}, 0xFFAAAAAA, {2}},
    };
    const PixelFormat working = raster::plainFormat(Layout::Bgra32);
    for (const LayoutCase &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t bytes = c.stored.size();
        // Pixel 0 stays zero, so a converter that ignored the start position would read zeros
        // instead of the stored value. Taking `bytes` as the pixel size works because every layout
        // in the cases fills whole bytes.
        std::vector<uint8_t> row(bytes * 2, 0);
        std::memcpy(row.data() + bytes, c.stored.data(), bytes);
        uint8_t read[4];
        raster::convertPixels(c.format, row.data(), 1, working, read, 0, 1);
        uint32_t got;
        // On a little-endian machine the bytes B, G, R, A form 0xAARRGGBB, the notation of the
        // expected values.
        std::memcpy(&got, read, 4);
        EXPECT_EQ(got, c.bgra) << std::hex << got;

        std::vector<uint8_t> written(bytes * 2, 0);
        // The input is what was just read, not the expected value, so a wrong read can make this
        // half fail as well.
        raster::convertPixels(working, read, 0, c.format, written.data(), 1, 1);
        EXPECT_EQ(std::vector<uint8_t>(written.begin() + long(bytes), written.end()), c.written);
    }
}

// Writes two pixels across part of a byte, or across two bytes, and checks that the bits around
// them keep their values.
TEST(RowConverter, SubByteIndicesKeepTheirNeighbours) {
    const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    const PixelFormat one =
        raster::indexedFormat(1, blackWhite, 2, raster::ColorTableKind::BlackWhite);
    const PixelFormat four =
        raster::indexedFormat(4, blackWhite, 2, raster::ColorTableKind::Arbitrary);
    // The second pixel is 250, which is no exact entry, and must still choose entry 1.
    const uint8_t white[8] = {255, 255, 255, 255, 250, 250, 250, 255};
    uint8_t row1[2] = {0x00, 0xFF};
    // Pixel 3 is bit 0x10 and pixel 4 is bit 0x08, together 0x18. The second byte starts as 0xFF
    // so that clearing any of it would be noticed.
    raster::convertPixels(raster::plainFormat(Layout::Bgra32), white, 0, one, row1, 3, 2);
    EXPECT_EQ(row1[0], 0x18);  // pixels 3 and 4, leftmost pixel in the highest bit
    EXPECT_EQ(row1[1], 0xFF);
    uint8_t row4[2] = {0x00, 0x00};
    // Pixel 1 is the low half of byte 0 and pixel 2 the high half of byte 1, so the pair straddles
    // the byte boundary and each index 1 lands in a different half.
    raster::convertPixels(raster::plainFormat(Layout::Bgra32), white, 0, four, row4, 1, 2);
    EXPECT_EQ(row4[0], 0x01);
    EXPECT_EQ(row4[1], 0x10);
}

TEST(RowConverter, TellsTheRegularTablesApart) {
    uint8_t table[256 * 4] = {};
    // Takes red, green, blue but stores blue first, the order of the table's bytes, and leaves the
    // fourth byte alone.
    auto set = [&table](int i, unsigned r, unsigned g, unsigned b) {
        table[i * 4] = uint8_t(b), table[i * 4 + 1] = uint8_t(g), table[i * 4 + 2] = uint8_t(r);
    };
    set(1, 255, 255, 255);
    EXPECT_EQ(raster::colorTableKind(table, 2), raster::ColorTableKind::BlackWhite);
    // Sixteen even steps reach white exactly, as 15 * 17 = 255.
    for (int i = 0; i < 16; ++i) set(i, unsigned(i * 17), unsigned(i * 17), unsigned(i * 17));
    EXPECT_EQ(raster::colorTableKind(table, 16), raster::ColorTableKind::GrayRamp);
    set(3, 0, 0, 51);
    // Entry 3 was (51, 51, 51). Changing this single entry is enough for the table to stop being a
    // ramp.
    EXPECT_EQ(raster::colorTableKind(table, 16), raster::ColorTableKind::Arbitrary);
    std::memset(table, 0, sizeof table);
    // Six levels a channel, 51 apart, with blue changing fastest: i = 43 gives 43 / 36 = 1, 43 / 6
    // % 6 = 1 and 43 % 6 = 1, so (51, 51, 51). Entries 216 to 255 stay black, and the full table
    // still counts as a cube.
    for (int i = 0; i < 216; ++i)
        set(i, unsigned(i / 36 * 51), unsigned(i / 6 % 6 * 51), unsigned(i % 6 * 51));
    EXPECT_EQ(raster::colorTableKind(table, 256), raster::ColorTableKind::ColorCube);
}

}  // namespace
