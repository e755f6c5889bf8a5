// The JPEG reader: files of every kind libjpeg-turbo reads (from cjpeg and
// ImageMagick), colour orders, CMYK and YCCK with and without the Adobe
// marker, scan limits, malformed and truncated files.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// clang-format off
#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t
// clang-format on

#include "codec_decode.h"
#include "jpeg_encode.h"
#include "test_support.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace tk {
// Tests the JPEG codec by decoding two sorts of input: fixture files on disk, and pictures encoded
// in memory by encodeJpeg. Many of the pictures share one 48 x 32 layout of six flat blocks, so
// expectBlocks can check the colours whatever the coding, subsampling or ink model. The
// parameterised suites run one body over a table of cases, while single tests cover byte order,
// odd sizes, scan limits and cut files. Most checks call the codec directly through readInfoWith
// and decodeWith; the last test goes through the toolkit's file functions instead.
extern const Codec kJpegCodec;
}

namespace {

using testsupport::Bytes;
using testsupport::dataPath;
using tktest::decodeWith;
using tktest::MalformedCase;
using tktest::prefix;
using tktest::readInfoWith;

// Names are relative to the jpeg fixture folder, so callers put "valid/" or "malformed/" in front
// themselves.
Bytes fixture(const std::string &name) { return tktest::fixtureFile("jpeg/" + name); }

// ---- pictures encoded here, with libjpeg's encoder (jpeg_encode.h) ----

using tktest::encodeJpeg;
using tktest::EncodeOptions;

// A picture in six 16 x 16 blocks of flat colour, as the fixtures show:
//   red    green  blue
//   white  black  gray (128)
constexpr uint32_t kBlockColors[2][3] = {{0xFF0000, 0x00FF00, 0x0000FF},
                                         {0xFFFFFF, 0x000000, 0x808080}};

// The cast drops everything above the low eight bits, so no mask is needed: 0x3366CC shifted by 8
// is 0x3366, which becomes 0x66. Shifts of 16, 8 and 0 give red, green and blue.
uint8_t channel(uint32_t rgb, int shift) { return uint8_t(rgb >> shift); }

// Inks (C, M, Y, K) for each block's colour, as plain values (255 = full ink).
std::vector<uint8_t> blockInks(bool inverted) {
    std::vector<uint8_t> inks;
    // Inks are appended row by row, four bytes a pixel, because encodeJpeg finds each row by
    // stepping width * components bytes: 48 * 4 = 192 here, 6144 bytes in all.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const uint32_t rgb = kBlockColors[y / 16][x / 16];
            const uint8_t r = channel(rgb, 16), g = channel(rgb, 8), b = channel(rgb, 0);
            // Black takes the part that the three colours lack in common. As k is 255 minus the
            // largest channel, 255 - r - k can't go below zero. Red gives inks 0, 255, 255, 0;
            // gray 128 gives k = 127 and no coloured ink at all.
            const uint8_t k = uint8_t(255 - std::max({r, g, b}));
            const uint8_t quad[4] = {uint8_t(k == 255 ? 0 : 255 - r - k),
                                     uint8_t(k == 255 ? 0 : 255 - g - k),
                                     uint8_t(k == 255 ? 0 : 255 - b - k), k};
            // Inverted inks store full ink as 0 and no ink as 255, so plain red 0, 255, 255, 0
            // becomes 255, 0, 0, 255.
            for (uint8_t ink : quad) inks.push_back(inverted ? uint8_t(255 - ink) : ink);
        }
    return inks;
}

// Every block's centre region within `tolerance` of its colour.
void expectBlocks(const tktest::Decoded &decoded, int tolerance, const std::string &what) {
    // Each block is probed at offsets 4, 7 and 10 in both directions, nine points in all. That
    // keeps four or more pixels away from the edges, where lossy coding and shared chroma samples
    // blend neighbouring colours. A failed ASSERT_NEAR leaves only this helper; the calling test
    // carries on.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx)
            for (int32_t y = by * 16 + 4; y < by * 16 + 12; y += 3)
                for (int32_t x = bx * 16 + 4; x < bx * 16 + 12; x += 3) {
                    const uint32_t want = kBlockColors[by][bx];
                    const uint32_t got = tktest::rgbAt(decoded.bitmap.handle, x, y);
                    for (int shift : {16, 8, 0})
                        ASSERT_NEAR(channel(got, shift), channel(want, shift), tolerance)
                            << what << " at " << x << "," << y << ": " << std::hex << got;
                }
}

// ---- files from other encoders (scripts/make_jpeg_png_fixtures.sh) ----

struct FixtureCase {
    const char *file;
    // Decides two other expectations as well: 8 means gray order and a check against luma levels,
    // 24 means BGR order and a check against the block colours.
    int32_t bitsPerPixel;
    const char *compression;
    // Expected on both axes; 0 is the value for the fixtures listed without a resolution.
    int32_t dpi;
    int tolerance;  // per channel, at the blocks' centres
};

class JpegFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(JpegFixtures, LoadWithTheirHeaderValuesAndColours) {
    const FixtureCase &c = GetParam();
    const Bytes file = fixture(std::string("valid/") + c.file);
    tk::ImageInfo header;
    ASSERT_EQ(readInfoWith(tk::kJpegCodec, file, &header), TK_SUCCESS);
    auto decoded = decodeWith(tk::kJpegCodec, file);
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    // The header read and the full decode must report the same facts, so both results go through
    // one set of checks.
    for (const tk::ImageInfo &info : {header, decoded->info}) {
        EXPECT_EQ(info.format, TK_FMT_JPEG);
        EXPECT_EQ(info.width, 48);
        EXPECT_EQ(info.height, 32);
        EXPECT_EQ(info.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(info.order, c.bitsPerPixel == 8 ? TK_ORDER_GRAY : TK_ORDER_BGR);
        // Compares the text, not the pointers, so the codec is free to keep the name in any
        // storage.
        EXPECT_STREQ(info.compression, c.compression);
        EXPECT_EQ(info.xResolution, c.dpi);
        EXPECT_EQ(info.yResolution, c.dpi);
        EXPECT_EQ(info.frameCount, 1);
        EXPECT_EQ(info.flags, 0u);
    }
    EXPECT_EQ(decoded->bitmap->BitsPerPixel, c.bitsPerPixel);
    if (c.bitsPerPixel == 24) {
        expectBlocks(*decoded, c.tolerance, c.file);
        return;
    }
    // Gray files hold the blocks' luma.
    const int levels[2][3] = {{76, 150, 29}, {255, 0, 128}};
    // One probe at the centre of each block is enough here; the low byte is taken as the gray
    // level.
    for (int by = 0; by < 2; ++by)
        for (int bx = 0; bx < 3; ++bx)
            EXPECT_NEAR(int(tktest::rgbAt(decoded->bitmap.handle, bx * 16 + 8, by * 16 + 8) & 0xFF),
                        levels[by][bx], c.tolerance);
}

// The density given per centimetre has to come out in dots per inch: 118 * 2.54 = 299.72, which
// rounds to the expected 300.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegFixtures,
    testing::Values(FixtureCase{"baseline_420.jpg", 24, "baseline", 0, 8},
                    FixtureCase{"baseline_444.jpg", 24, "baseline", 0, 8},
                    FixtureCase{"progressive.jpg", 24, "progressive", 0, 8},
                    FixtureCase{"gray.jpg", 8, "baseline", 0, 4},
                    FixtureCase{"restart_every_block.jpg", 24, "baseline", 0, 8},
                    FixtureCase{"arithmetic.jpg", 24, "arithmetic", 0, 8},
                    FixtureCase{"rgb_components.jpg", 24, "baseline", 0, 8},
                    FixtureCase{"ycck_adobe.jpg", 24, "baseline", 0, 12},
                    FixtureCase{"density_300dpi.jpg", 24, "baseline", 300, 8},
                    FixtureCase{"density_118dpcm.jpg", 24, "baseline", 300, 8}),
    [](const testing::TestParamInfo<FixtureCase> &info) {
        // GoogleTest accepts only letters, digits and underscores in a case name, so the extension
        // is cut off: "gray.jpg" becomes "gray". The part before the dot must be unique within the
        // table.
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

TEST(JpegFixtureFiles, OddSizeIsDecodedToTheLastRowAndColumn) {
    auto decoded = decodeWith(tk::kJpegCodec, fixture("valid/odd_size_37x21.jpg"));
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    // The size checks are assertions because the probes below read up to column 36 and row 20,
    // which must exist.
    ASSERT_EQ(decoded->bitmap->Width, 37);
    ASSERT_EQ(decoded->bitmap->Height, 21);
    // The four corners and a middle point. JPEG codes 8 x 8 blocks, and 37 = 4 * 8 + 5 and 21 = 2
    // * 8 + 5, so the last column and row come from blocks that are only partly inside the
    // picture.
    const std::pair<int32_t, int32_t> points[] = {{0, 0}, {36, 0}, {0, 20}, {36, 20}, {18, 10}};
    for (const auto &[x, y] : points) {
        const uint32_t got = tktest::rgbAt(decoded->bitmap.handle, x, y);
        EXPECT_NEAR(channel(got, 16), 0x33, 4) << x << "," << y;
        EXPECT_NEAR(channel(got, 8), 0x66, 4) << x << "," << y;
        EXPECT_NEAR(channel(got, 0), 0xCC, 4) << x << "," << y;
    }
}

// ---- colour orders ----

TEST(JpegOrders, RgbOrderStoresRedFirstAndMatchesBgrOtherwise) {
    const Bytes file = fixture("valid/baseline_420.jpg");
    auto bgr = decodeWith(tk::kJpegCodec, file, TK_ORDER_BGR);
    auto rgb = decodeWith(tk::kJpegCodec, file, TK_ORDER_RGB);
    ASSERT_EQ(rgb->status, TK_SUCCESS);
    EXPECT_EQ(rgb->info.order, TK_ORDER_RGB);
    ASSERT_EQ(rgb->bitmap->Order, TK_ORDER_RGB);
    // Pixel (8, 8) lies in the red block; its first byte is at 8 * 3 = 24 in the row and its third
    // at 26.
    EXPECT_GT(rgb->row(8)[8 * 3], 240);  // red block: red comes first
    EXPECT_LT(rgb->row(8)[8 * 3 + 2], 16);
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            // The match must be exact, with no tolerance: choosing an order may swap the first and
            // third bytes but must not alter the decoded values.
            const uint8_t *a = bgr->row(y) + x * 3, *b = rgb->row(y) + x * 3;
            ASSERT_TRUE(a[0] == b[2] && a[1] == b[1] && a[2] == b[0]) << x << "," << y;
        }
}

TEST(JpegOrders, GrayOrderDecodesColourFilesToTheirLuma) {
    auto gray = decodeWith(tk::kJpegCodec, fixture("valid/baseline_420.jpg"), TK_ORDER_GRAY);
    ASSERT_EQ(gray->status, TK_SUCCESS);
    EXPECT_EQ(gray->info.bitsPerPixel, 8);
    EXPECT_EQ(gray->bitmap->BitsPerPixel, 8);
    EXPECT_EQ(gray->bitmap->Order, TK_ORDER_GRAY);
    // Gray rows hold one byte a pixel, so the index is the column itself: 8, 24 and 40 are the
    // centres of the three block columns.
    EXPECT_NEAR(gray->row(8)[8], 76, 4);    // red
    EXPECT_NEAR(gray->row(8)[24], 150, 4);  // green
    EXPECT_NEAR(gray->row(24)[40], 128, 4);
}

// ---- CMYK and YCCK ----

struct InkCase {
    const char *name;
    J_COLOR_SPACE stored;
    bool adobeMarker;  // files with the marker store inverted inks
};

class JpegInks : public testing::TestWithParam<InkCase> {};

TEST_P(JpegInks, BecomeTheirColours) {
    // The encoder always gets CMYK samples; for the YCCK case libjpeg converts them as it writes.
    // The marker flag also picks the ink polarity, so the two must change together or the colours
    // would come out inverted.
    const InkCase &c = GetParam();
    EncodeOptions options;
    options.input = JCS_CMYK;
    options.components = 4;
    options.stored = c.stored;
    options.adobeMarker = c.adobeMarker;
    const Bytes file = encodeJpeg(48, 32, blockInks(c.adobeMarker), options);
    ASSERT_FALSE(file.empty());
    auto decoded = decodeWith(tk::kJpegCodec, file);
    ASSERT_EQ(decoded->status, TK_SUCCESS);
    EXPECT_EQ(decoded->info.bitsPerPixel, 24);
    EXPECT_EQ(decoded->bitmap->BitsPerPixel, 24);
    expectBlocks(*decoded, 10, c.name);

    // The same wanted colours serve for both orders, as expectBlocks compares colour values from
    // rgbAt rather than raw bytes.
    auto rgb = decodeWith(tk::kJpegCodec, file, TK_ORDER_RGB);
    ASSERT_EQ(rgb->status, TK_SUCCESS);
    EXPECT_EQ(rgb->bitmap->Order, TK_ORDER_RGB);
    expectBlocks(*rgb, 10, std::string(c.name) + " in RGB order");
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegInks,
                         testing::Values(InkCase{"cmykAdobe", JCS_CMYK, true},
                                         InkCase{"cmykPlain", JCS_CMYK, false},
                                         InkCase{"ycckAdobe", JCS_YCCK, true}),
                         [](const testing::TestParamInfo<InkCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- malformed files ----

class JpegMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(JpegMalformed, GiveAnErrorCodeAndAllocateOnlyWhatTheHeaderAllows) {
    tktest::expectMalformed(tk::kJpegCodec, fixture(std::string("malformed/") + GetParam().file),
                            GetParam());
}

// The first code is what reading the information gives and the second what the load gives. They
// differ where the header is sound but the picture can't be fully loaded.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegMalformed,
    testing::Values(
        MalformedCase{"soi_only.jpg", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
        MalformedCase{"truncated_in_tables.jpg", TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE, false},
        MalformedCase{"truncated_in_scan.jpg", TK_SUCCESS, TK_ERR_INCOMPLETE, true},
        // Cut inside a table between two scans: the scans before it still
        // make a picture.
        MalformedCase{"truncated_progressive.jpg", TK_SUCCESS, TK_ERR_INCOMPLETE, true},
        // The information read describes what the header says; the load
        // refuses before anything of that size exists.
        MalformedCase{"huge_dimensions.jpg", TK_SUCCESS, TK_ERR_NO_MEMORY, false},
        MalformedCase{"zero_width.jpg", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false},
        MalformedCase{"lossless_frame.jpg", TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT, false},
        MalformedCase{"precision_12.jpg", TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT, false},
        MalformedCase{"bad_huffman_table.jpg", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false},
        MalformedCase{"no_frame.jpg", TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT, false}),
    tktest::malformedName);

TEST(JpegSniff, BytesThatAreNoJpegAreRefused) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
    tk::ImageInfo info;
    EXPECT_FALSE(tk::formatForCode(TK_FMT_JPEG)->sniff(tk::ByteSpan{png.data(), png.size()}));
    EXPECT_EQ(readInfoWith(tk::kJpegCodec, png, &info), TK_ERR_FILE_FORMAT);
    EXPECT_EQ(decodeWith(tk::kJpegCodec, png)->status, TK_ERR_FILE_FORMAT);
    // An empty file counts as the wrong format, not as an incomplete JPEG. The test that cuts
    // files at every length starts at three bytes, so it doesn't meet this case.
    EXPECT_EQ(decodeWith(tk::kJpegCodec, Bytes{})->status, TK_ERR_FILE_FORMAT);
}

// Thousands of tiny scans would make the decoder walk the whole picture for
// each; such files are refused.
TEST(JpegScans, AFileOfTooManyScansIsRefused) {
    std::vector<jpeg_scan_info> scans;
    // DC of all three components, then each AC coefficient of each
    // component alone, refined bit by bit: 11 scans per coefficient.
    auto approximations = [&](int components, const int *ids, int first, int last) {
        // Ss and Se bound the coefficients in a scan, and Al is the lowest bit it sends. The first
        // scan has Ah = 0 and sends the bits from 10 up; the loop then adds ten more scans.
        jpeg_scan_info scan{};
        scan.comps_in_scan = components;
        for (int i = 0; i < components; ++i) scan.component_index[i] = ids[i];
        scan.Ss = first;
        scan.Se = last;
        scan.Ah = 0;
        scan.Al = 10;
        scans.push_back(scan);
        for (int al = 9; al >= 0; --al) {
            // A refinement scan must name in Ah the bit position where the previous one stopped,
            // then go one lower: 10 to 9, 9 to 8, down to 1 to 0, where the coefficient is
            // complete.
            scan.Ah = al + 1;
            scan.Al = al;
            scans.push_back(scan);
        }
    };
    const int all[3] = {0, 1, 2};
    // DC coefficients of several components may share a scan, but in progressive JPEG an AC scan
    // holds a single component, hence the loop over components below.
    approximations(3, all, 0, 0);
    for (int component = 0; component < 3; ++component)
        for (int k = 1; k < 64; ++k) approximations(1, &component, k, k);
    // 11 scans for DC plus 3 components * 63 coefficients * 11 scans makes 2090.
    ASSERT_GT(scans.size(), 2000u);

    std::vector<uint8_t> samples(16 * 16 * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7);
    EncodeOptions options;
    options.scans = scans;
    const Bytes many = encodeJpeg(16, 16, samples, options);
    // encodeJpeg returns no bytes when libjpeg rejects the script, so this tells an encoder
    // failure apart from a refusal by the reader.
    ASSERT_FALSE(many.empty());
    EXPECT_EQ(decodeWith(tk::kJpegCodec, many)->status, TK_ERR_FILE_CORRUPT);

    // The counterpart: the same samples with libjpeg's ordinary progressive script must load, so
    // progressive coding by itself is not the reason for the refusal. The script has to be cleared
    // first, as encodeJpeg lets it override the progressive setting.
    options.scans.clear();
    options.progressive = true;
    EXPECT_EQ(decodeWith(tk::kJpegCodec, encodeJpeg(16, 16, samples, options))->status, TK_SUCCESS);
}

// ---- a file that ends early keeps the rows before its end ----

// 128 x 256 pixels of noise, so the scan data is spread evenly over the rows.
Bytes largeNoisyJpeg(bool progressive) {
    std::vector<uint8_t> samples(128 * 256 * 3);
    // A fixed seed and unsigned arithmetic that wraps at 32 bits give the same noise on every run,
    // and the same picture for both kinds of file. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    uint32_t state = 777;
    for (uint8_t &s : samples) {
        state = state * 1103515245u + 12345u;
        s = uint8_t(state >> 24);
    }
    EncodeOptions options;
    options.progressive = progressive;
    return encodeJpeg(128, 256, samples, options);
}

TEST(JpegTruncated, SequentialFileKeepsTheRowsBeforeTheEnd) {
    const Bytes file = largeNoisyJpeg(false);
    auto whole = decodeWith(tk::kJpegCodec, file);
    ASSERT_EQ(whole->status, TK_SUCCESS);
    // Carries the row count from one cut to the next: a longer prefix must never yield fewer
    // matching rows.
    int32_t previous = 0;
    for (int percent : {25, 50, 75, 90}) {
        auto part = decodeWith(tk::kJpegCodec, prefix(file, file.size() * percent / 100));
        ASSERT_EQ(part->status, TK_ERR_INCOMPLETE) << percent << "%";
        // Checked before the rows are compared, since an incomplete status alone doesn't promise a
        // bitmap.
        ASSERT_TRUE(part->hasPixels());
        const int32_t rows = tktest::matchingRows(*part, *whole);
        // Rows come in bands of 16; the band being decoded at the cut is partly there.
        EXPECT_GT(rows, 256 * (percent - 10) / 100) << percent << "%";
        EXPECT_GE(rows, previous);
        EXPECT_TRUE(tktest::blankRow(*part, 255)) << percent << "%";
        previous = rows;
    }
}

TEST(JpegTruncated, ProgressiveFileGivesThePictureOfTheScansRead) {
    const Bytes file = largeNoisyJpeg(true);
    auto whole = decodeWith(tk::kJpegCodec, file);
    ASSERT_EQ(whole->status, TK_SUCCESS);
    // Every cut past the first scan gives a whole, coarser picture.
    for (size_t size = file.size() / 10; size < file.size(); size += file.size() / 10) {
        auto part = decodeWith(tk::kJpegCodec, prefix(file, size));
        ASSERT_EQ(part->status, TK_ERR_INCOMPLETE) << size;
        ASSERT_TRUE(part->hasPixels()) << size;
        // Unlike the sequential case, the last row must be filled, because each scan covers the
        // full height of the picture.
        EXPECT_FALSE(tktest::blankRow(*part, 255)) << size;
    }
}

TEST(JpegTruncated, EveryCutOfASmallFileIsIncomplete) {
    for (const char *name :
         {"valid/baseline_420.jpg", "valid/progressive.jpg", "valid/arithmetic.jpg",
          "valid/ycck_adobe.jpg", "valid/gray.jpg", "valid/restart_every_block.jpg"}) {
        const Bytes file = fixture(name);
        // The longest prefix lacks just one byte, so success may be reported only once the file
        // has been read to its end. Every length costs a full decode, which is why this suits
        // small fixtures only.
        for (size_t size = 3; size < file.size(); ++size)
            ASSERT_EQ(decodeWith(tk::kJpegCodec, prefix(file, size))->status, TK_ERR_INCOMPLETE)
                << name << " cut at " << size;
    }
}

// ---- through the file module ----

TEST(JpegThroughFiles, LoadKeepsTheRowsOfAnIncompleteFile) {
    tktest::Bitmap bitmap;
    WideString whole(dataPath("jpeg/valid/baseline_420.jpg"));
    ASSERT_EQ(toolkit().loadFile(whole, bitmap.get(), sizeof(struct_TK_Bitmap), 0, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(bitmap->BitsPerPixel, 24);

    WideString cut(dataPath("jpeg/malformed/truncated_in_scan.jpg"));
    EXPECT_EQ(toolkit().loadFile(cut, bitmap.get(), sizeof(struct_TK_Bitmap), 0, TK_ORDER_BGR,
                                 nullptr, nullptr),
              TK_ERR_INCOMPLETE);
    ASSERT_TRUE(tk_has_bitmap(bitmap.get()));
    EXPECT_GT(tktest::rgbAt(*bitmap.get(), 8, 8) >> 16, 0xF0u);  // the red block is there

    struct_file_information info;
    // Zeroing comes before the size is set, or it would wipe it out. The size is given twice, in
    // the struct and as an argument.
    std::memset(&info, 0, sizeof(info));
    info.uStructSize = sizeof(info);
    ASSERT_EQ(toolkit().readFileInfo(whole, &info, sizeof(info), 0, nullptr), TK_SUCCESS);
    EXPECT_EQ(info.Format, TK_FMT_JPEG);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_STREQ(info.Compression, "baseline");
}

}  // namespace
