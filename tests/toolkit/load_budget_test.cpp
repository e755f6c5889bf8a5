// The memory budget of a load: small files that ask for large pictures, or
// for large working memory beside them, are refused with -2 before anything
// of that size exists; loads within the budget decode as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_decode.h"
#include "memory_bombs.h"
#include "tiff_builder.h"
#include "webp_builder.h"

namespace tk {
extern const Codec kJpegCodec;
extern const Codec kPngCodec;
extern const Codec kTiffCodec;
extern const Codec kWebpCodec;
}  // namespace tk

namespace {

using tktest::Bitmap;
using tktest::Bytes;
using tktest::inMemory;

// The shift is done in 64 bits, so products such as 512 * kMiB keep their full value in a uint64_t
// budget.
constexpr uint64_t kMiB = uint64_t(1) << 20;

Bytes grayJpeg(int side, bool progressive) {
    tktest::EncodeOptions options;
    options.input = JCS_GRAYSCALE;
    options.components = 1;
    options.progressive = progressive;
    std::vector<uint8_t> samples(size_t(side) * size_t(side));
    // 251 is prime and does not divide the side, so rows differ: at side 1024 each row starts 140
    // levels on from the row above, since 1024 * 7 % 251 is 140.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i * 7 % 251);
    return tktest::encodeJpeg(side, side, samples, options);
}

// Both TIFF cases share this 256 x 256 picture and differ in layout alone. With rowsPerStrip 256
// each plane is one strip; with 1 a strip is a single row.
Bytes rgbTiff(uint16_t planar, uint32_t rowsPerStrip) {
    tktest::TiffLayout layout;
    layout.width = layout.height = 256;
    layout.planar = planar;
    layout.rowsPerStrip = rowsPerStrip;
    layout.sample = [](uint32_t x, uint32_t y, uint32_t s) { return (x + y * 3 + s * 50) & 0xFF; };
    return tktest::buildTiff(layout);
}

// Four channels of 16 bits take 8 bytes a pixel, so side 256 gives 512 KiB of pixels. That lies
// between the two budgets it is loaded with, 256 KiB (refused) and 1 MiB (accepted).
Bytes rgba16Png(uint32_t side) {
    const spng_ihdr ihdr{side, side, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0};
    return tktest::encodeSpng(ihdr, std::vector<uint8_t>(size_t(side) * side * 8, 0x5A));
}

struct BudgetCase {
    std::string name;
    // A reference is enough here: the codecs are namespace-scope constants that outlive the table
    // of cases.
    const tk::Codec &codec;
    Bytes file;
    uint64_t budget;
    int loadStatus;
};

std::vector<BudgetCase> budgetCases() {
    const uint64_t standard = PictureLimits::loadMemoryBudget;
    // x * y is at most 511 * 511 = 0x3FC01, which stays below the alpha byte, so the picture is
    // opaque throughout.
    const Bytes lossy = tktest::encodeWebp(
        tktest::makeBgra(512, 512, [](int x, int y) { return 0xFF000000u | uint32_t(x * y); }),
        false, false);
    // Several cases come in pairs, one on each side of the limit. The gray 1024 x 1024 JPEG needs
    // 1 MiB at a byte a pixel; read as progressive, libjpeg also keeps a 2-byte coefficient per
    // sample, 2 MiB more, which leaves nothing of 3 MiB for any other memory. At 16384 x 16384 the
    // gray picture is 256 MiB, within 512 MiB, but its coefficients alone take 512 MiB.
    return {
        // A few hundred bytes whose picture fits the budget alone, but not
        // beside the coefficients libjpeg keeps of a progressive file.
        {"progressive JPEG claiming 16384 x 16384", tk::kJpegCodec,
         tktest::progressiveJpegClaiming(16384, 16384, false), standard, TK_ERR_NO_MEMORY},
        {"gray progressive JPEG claiming 16384 x 16384, budget 512 MiB", tk::kJpegCodec,
         tktest::progressiveJpegClaiming(16384, 16384, true), 512 * kMiB, TK_ERR_NO_MEMORY},
        {"baseline JPEG, budget 3 MiB", tk::kJpegCodec, grayJpeg(1024, false), 3 * kMiB,
         TK_SUCCESS},
        {"progressive JPEG, budget 3 MiB", tk::kJpegCodec, grayJpeg(1024, true), 3 * kMiB,
         TK_ERR_NO_MEMORY},
        // A 64-bit picture of 2 GiB from a header alone.
        {"16-bit RGBA PNG claiming 16384 x 16384", tk::kPngCodec,
         tktest::pngClaiming(16384, 16384, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA), standard,
         TK_ERR_NO_MEMORY},
        {"16-bit RGBA PNG, budget 256 KiB", tk::kPngCodec, rgba16Png(256), 256 << 10,
         TK_ERR_NO_MEMORY},
        {"16-bit RGBA PNG, budget 1 MiB", tk::kPngCodec, rgba16Png(256), kMiB, TK_SUCCESS},
        // libwebp decodes a lossless picture whole, at four bytes a pixel.
        {"lossless WebP of 16383 x 16383", tk::kWebpCodec,
         tktest::losslessWebpOfOneColour(16383, 16383, 0xFF336699u, false), standard,
         TK_ERR_NO_MEMORY},
        {"lossless WebP, budget 2.5 MiB", tk::kWebpCodec,
         tktest::losslessWebpOfOneColour(512, 512, 0xFF336699u, false), 5 * kMiB / 2,
         TK_ERR_NO_MEMORY},
        {"lossy WebP, budget 2.5 MiB", tk::kWebpCodec, lossy, 5 * kMiB / 2, TK_SUCCESS},
        // libtiff's general reader holds a whole strip of each plane.
        {"planar TIFF in one strip, budget 1.5 MiB", tk::kTiffCodec,
         rgbTiff(PLANARCONFIG_SEPARATE, 256), 3 * kMiB / 2, TK_ERR_NO_MEMORY},
        {"chunky TIFF in strips of a row, budget 1.5 MiB", tk::kTiffCodec,
         rgbTiff(PLANARCONFIG_CONTIG, 1), 3 * kMiB / 2, TK_SUCCESS},
    };
}

TEST(LoadBudget, LoadsOverTheBudgetAreRefusedBeforeTheyAllocate) {
    for (const BudgetCase &c : budgetCases()) {
        SCOPED_TRACE(c.name);
        // A builder such as progressiveJpegClaiming returns an empty vector when it cannot patch
        // its file; stopping here keeps that from being taken for a codec's answer.
        ASSERT_FALSE(c.file.empty());
        // Counted before the inner block, whose end destroys the sink and the bitmap. The two
        // counts agree only if a load, refused or not, leaves no bitmap behind.
        const uint32_t liveBefore = tk_live_bitmap_count();
        {
            Bitmap bitmap;
            // The budget travels with the sink, so each case sets its own limit without touching
            // the standard one.
            tk::BitmapSink sink(bitmap.get(), c.budget);
            tk::ImageInfo info;
            EXPECT_EQ(c.codec.load(inMemory(c.file), {}, sink, &info), c.loadStatus);
            EXPECT_EQ(tk_has_bitmap(bitmap.get()), c.loadStatus == TK_SUCCESS);
        }
        EXPECT_EQ(tk_live_bitmap_count(), liveBefore);
    }
}

// loadMemory is given no budget, so this load meets the limit the module itself applies. The
// destination already holds a 3 x 2 picture, which must survive the refusal.
TEST(LoadBudget, TheFileModuleKeepsTheCallersBitmapWhenALoadIsRefused) {
    Bitmap bitmap;
    tktest::makePattern24(bitmap.get(), 3, 2);
    const Bytes bomb = tktest::progressiveJpegClaiming(16384, 16384, false);
    struct_file_information info;
    std::memset(&info, 0, sizeof(info));
    info.uStructSize = sizeof(info);
    EXPECT_EQ(tk::loadMemory(bomb.data(), bitmap.get(), sizeof(struct_TK_Bitmap), 0, TK_ORDER_BGR,
                             int32_t(bomb.size()), nullptr, &info),
              TK_ERR_NO_MEMORY);
    EXPECT_EQ(bitmap->Width, 3);
    // The last pixel of the last row shows that the old pixels are still there, and not only the
    // old width.
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 2, 1), tktest::patternRgb(2, 1));
}

}  // namespace
