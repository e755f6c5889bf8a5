// The file's own depth, over every reader: a load at depth 0 and the
// information read give the same depth and colour order, the one the file's
// samples have (1, 4 or 8-bit palette or gray, 16-bit gray, 24 BGR, 32 BGRA,
// 48 and 64 for 16-bit channels).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "gif_builder.h"
#include "jpeg_encode.h"
#include "png_encode.h"
#include "test_support.h"
#include "tiff_builder.h"
#include "toolkit.h"
#include "webp_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the table in depthCases: a file encoded in memory, and what both the information read
// and the load must report for it.
struct DepthCase {
    std::string name;
    Bytes file;
    // Depth of the decoded bitmap, which can differ from the file's own sample size: a 2-bit gray
    // PNG expects 4 and a 32-bit float gray TIFF expects 8.
    int32_t bitsPerPixel;
    int32_t order;
};

// Encodes a 5 x 3 PNG of zero samples. kChannels is indexed by the PNG colour type (0 gray, 2 RGB,
// 3 palette, 4 gray with alpha, 6 RGBA); types 1 and 5 don't exist in PNG and hold 0.
Bytes png(uint8_t colorType, uint8_t bitDepth) {
    static const uint32_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const uint32_t width = 5, height = 3;
    // Rows end on a whole byte, so the bit count is rounded up: 5 gray pixels of 2 bits are 10
    // bits, and (10 + 7) / 8 gives 2 bytes. RGB at 16 bits is 240 bits, or 30 bytes.
    const size_t rowBytes = (width * kChannels[colorType] * bitDepth + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * height, 0);
    const spng_ihdr ihdr{width, height, bitDepth, colorType, 0, 0, 0};
    return tktest::encodeSpng(ihdr, pixels, [&](spng_ctx *ctx) {
        // PNG requires a palette for indexed colour and forbids one for gray, so the other colour
        // types leave here without setting it.
        if (colorType != SPNG_COLOR_TYPE_INDEXED) return;
        spng_plte plte{};
        // One entry for each index the depth can hold: 2, 4, 16 or 256. The products below wrap in
        // a byte, but red is the index itself, so no two entries are equal.
        plte.n_entries = 1u << bitDepth;
        for (uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = spng_plte_entry{uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255};
        spng_set_plte(ctx, &plte);
    });
}

// With transparent set, the frame gets a control block that names index 0. The eight pixels use
// index 1, so the expected 32 bits follow from the declared transparency and not from a pixel that
// is see-through.
Bytes gif(bool transparent) {
    tktest::GifLayout layout;
    layout.width = 4, layout.height = 2;
    layout.globalColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    tktest::GifFrameLayout frame;
    frame.width = 4, frame.height = 2;
    frame.indices.assign(8, 1);
    frame.controlBlock = transparent;
    frame.transparentIndex = transparent ? 0 : -1;
    layout.frames.push_back(frame);
    return tktest::buildGif(layout);
}

// Builds a TIFF from defaults derived from the arguments. The change callback runs last, just
// before the build, so what it sets wins over those defaults.
Bytes tiff(uint16_t bits, uint16_t samples, uint16_t photometric,
           void (*change)(tktest::TiffLayout &) = nullptr) {
    tktest::TiffLayout layout;
    layout.bitsPerSample = bits, layout.samplesPerPixel = samples;
    layout.photometric = photometric;
    // Samples alternate between 0 and 1, values that fit the smallest depth used here, 1 bit.
    layout.sample = [](uint32_t x, uint32_t y, uint32_t) { return (x + y) & 1; };
    // A TIFF colour map holds a full run of 16-bit reds, then greens, then blues, each 2^bits
    // long: 3 << 4 is 48 values for 4 bits.
    if (photometric == PHOTOMETRIC_PALETTE) layout.colormap.assign(3u << bits, 0x8000);
    if (change) change(layout);
    return tktest::buildTiff(layout);
}

// Marks the fourth sample as alpha. The CMYK case also has four samples but doesn't use this, and
// expects 24 bits, not 32.
void withAlpha(tktest::TiffLayout &layout) { layout.extraSamples = {EXTRASAMPLE_UNASSALPHA}; }
void inPlanes(tktest::TiffLayout &layout) { layout.planar = PLANARCONFIG_SEPARATE; }
// tiff takes a single callback, so the combination of planes and alpha needs a function of its
// own.
void inPlanesWithAlpha(tktest::TiffLayout &layout) {
    layout.planar = PLANARCONFIG_SEPARATE;
    layout.extraSamples = {EXTRASAMPLE_UNASSALPHA};
}
void floating(tktest::TiffLayout &layout) {
    layout.sampleFormat = SAMPLEFORMAT_IEEEFP;
    layout.value = [](uint32_t x, uint32_t, uint32_t) { return x * 0.25; };
}

// Builds a 3 x 2 BMP. The masks decide the 32-bit cases: without them the expected depth is 24,
// and with a fourth mask of 0xFF000000 it is 32.
Bytes bmp(uint16_t bits, uint32_t compression = 0, std::vector<uint32_t> masks = {}) {
    tktest::BmpFields spec;
    spec.width = 3, spec.height = 2, spec.bitCount = bits;
    spec.compression = compression;
    spec.masks = std::move(masks);
    if (bits <= 8) spec.palette.assign(size_t(1) << bits, 0x123456);
    // 64 bytes cover the largest case: two rows of three 4-byte pixels take 24.
    spec.pixels.assign(64, 0);
    return tktest::buildBmp(spec);
}

// The component count, the input colour space and the buffer length must agree: 64 pixels make 64
// bytes for gray and 192 for RGB.
Bytes jpeg(bool gray) {
    tktest::EncodeOptions options;
    options.components = gray ? 1 : 3;
    options.input = gray ? JCS_GRAYSCALE : JCS_RGB;
    return tktest::encodeJpeg(8, 8, std::vector<uint8_t>(size_t(64 * options.components), 90),
                              options);
}

Bytes webp(bool lossless, bool alpha) {
    // Odd columns are half-transparent red and even ones opaque green, so the picture has real
    // alpha to store. With alpha false the same picture must still come out at 24 bits.
    const tktest::Bgra picture =
        tktest::makeBgra(6, 4, [](int x, int) { return x % 2 ? 0x80FF0000u : 0xFF00FF00u; });
    return tktest::encodeWebp(picture, lossless, alpha);
}

// Expected values are those of the bitmap in memory: 2-bit samples widen to 4 bits, gray with
// alpha becomes 32-bit BGR, and CMYK and 16-bit BMP become 24-bit BGR. Palette pictures count as
// BGR, even at 1 bit.
std::vector<DepthCase> depthCases() {
    const int32_t bgr = TK_ORDER_BGR, gray = TK_ORDER_GRAY;
    return {
        {"PNG gray, 1 bit", png(SPNG_COLOR_TYPE_GRAYSCALE, 1), 1, gray},
        {"PNG gray, 2 bits", png(SPNG_COLOR_TYPE_GRAYSCALE, 2), 4, gray},
        {"PNG gray, 4 bits", png(SPNG_COLOR_TYPE_GRAYSCALE, 4), 4, gray},
        {"PNG gray, 8 bits", png(SPNG_COLOR_TYPE_GRAYSCALE, 8), 8, gray},
        {"PNG gray, 16 bits", png(SPNG_COLOR_TYPE_GRAYSCALE, 16), 16, gray},
        {"PNG palette, 1 bit", png(SPNG_COLOR_TYPE_INDEXED, 1), 1, bgr},
        {"PNG palette, 2 bits", png(SPNG_COLOR_TYPE_INDEXED, 2), 4, bgr},
        {"PNG palette, 4 bits", png(SPNG_COLOR_TYPE_INDEXED, 4), 4, bgr},
        {"PNG palette, 8 bits", png(SPNG_COLOR_TYPE_INDEXED, 8), 8, bgr},
        {"PNG gray with alpha", png(SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8), 32, bgr},
        {"PNG RGB", png(SPNG_COLOR_TYPE_TRUECOLOR, 8), 24, bgr},
        {"PNG RGBA", png(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8), 32, bgr},
        {"PNG RGB, 16 bits", png(SPNG_COLOR_TYPE_TRUECOLOR, 16), 48, bgr},
        {"PNG RGBA, 16 bits", png(SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16), 64, bgr},
        {"GIF", gif(false), 8, bgr},
        {"GIF with a transparent colour", gif(true), 32, bgr},
        {"TIFF gray, 1 bit", tiff(1, 1, PHOTOMETRIC_MINISBLACK), 1, gray},
        {"TIFF gray, 2 bits", tiff(2, 1, PHOTOMETRIC_MINISBLACK), 4, gray},
        {"TIFF gray, 4 bits", tiff(4, 1, PHOTOMETRIC_MINISWHITE), 4, gray},
        {"TIFF gray, 8 bits", tiff(8, 1, PHOTOMETRIC_MINISBLACK), 8, gray},
        {"TIFF gray, 16 bits", tiff(16, 1, PHOTOMETRIC_MINISBLACK), 16, gray},
        {"TIFF palette, 4 bits", tiff(4, 1, PHOTOMETRIC_PALETTE), 4, bgr},
        {"TIFF RGB", tiff(8, 3, PHOTOMETRIC_RGB), 24, bgr},
        {"TIFF RGBA", tiff(8, 4, PHOTOMETRIC_RGB, withAlpha), 32, bgr},
        {"TIFF RGB, 16 bits", tiff(16, 3, PHOTOMETRIC_RGB), 48, bgr},
        {"TIFF RGBA, 16 bits", tiff(16, 4, PHOTOMETRIC_RGB, withAlpha), 64, bgr},
        {"TIFF CMYK", tiff(8, 4, PHOTOMETRIC_SEPARATED), 24, bgr},
        {"TIFF RGB in planes", tiff(8, 3, PHOTOMETRIC_RGB, inPlanes), 24, bgr},
        {"TIFF RGBA in planes", tiff(8, 4, PHOTOMETRIC_RGB, inPlanesWithAlpha), 32, bgr},
        {"TIFF floating-point gray", tiff(32, 1, PHOTOMETRIC_MINISBLACK, floating), 8, gray},
        {"TIFF floating-point RGB", tiff(32, 3, PHOTOMETRIC_RGB, floating), 24, bgr},
        {"BMP, 1 bit", bmp(1), 1, bgr},
        {"BMP, 4 bits", bmp(4), 4, bgr},
        {"BMP, 8 bits", bmp(8), 8, bgr},
        {"BMP, 16 bits", bmp(16), 24, bgr},
        {"BMP, 24 bits", bmp(24), 24, bgr},
        {"BMP, 32 bits without alpha", bmp(32), 24, bgr},
        {"BMP, 32 bits with alpha", bmp(32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), 32, bgr},
        {"WebP lossy", webp(false, false), 24, bgr},
        {"WebP lossy with alpha", webp(false, true), 32, bgr},
        {"WebP lossless", webp(true, false), 24, bgr},
        {"WebP lossless with alpha", webp(true, true), 32, bgr},
        {"JPEG gray", jpeg(true), 8, gray},
        {"JPEG colour", jpeg(false), 24, bgr},
    };
}

TEST(OwnDepth, LoadAtDepthZeroAndInformationReadAgreeForEveryReader) {
    testsupport::ScratchDir dir;
    for (const DepthCase &c : depthCases()) {
        SCOPED_TRACE(c.name);
        // A failed ASSERT returns from the whole test, so the cases after it don't run; the trace
        // above names the one that stopped it.
        ASSERT_FALSE(c.file.empty());
        // The name is the same for each case and has no extension, so it says nothing about the
        // format.
        const std::string path = dir.file("picture");
        testsupport::writeFile(path, c.file);
        WideString wide(path);

        struct_file_information header;
        // Zeroing first means a field the call doesn't fill stays 0, which can't match an expected
        // depth of 1 or more.
        std::memset(&header, 0, sizeof(header));
        header.uStructSize = sizeof(header);
        ASSERT_EQ(toolkit().readFileInfo(wide.get(), &header, sizeof(header), 0, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(header.BitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(header.Order, c.order);

        struct_TK_Bitmap bitmap;
        toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
        struct_file_information loaded;
        std::memset(&loaded, 0, sizeof(loaded));
        loaded.uStructSize = sizeof(loaded);
        // The 0 asks for the file's own depth. TK_ORDER_BGR is passed for gray files too, yet
        // those must come back in gray order: at depth 0 the file's order wins over the one
        // requested.
        ASSERT_EQ(toolkit().loadFile(wide.get(), &bitmap, sizeof(bitmap), 0, TK_ORDER_BGR, nullptr,
                                     &loaded),
                  TK_SUCCESS);
        EXPECT_EQ(bitmap.BitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(bitmap.Order, c.order);
        // The information filled in by the load must match the separate read, including the memory
        // size, which must also be the size the bitmap really has.
        EXPECT_EQ(loaded.BitsPerPixel, header.BitsPerPixel);
        EXPECT_EQ(loaded.Order, header.Order);
        EXPECT_EQ(loaded.SizeMem, header.SizeMem);
        EXPECT_EQ(uint32_t(header.SizeMem), bitmap.Size);
        // The handle is a local of the loop body, so its pixels must be released before the next
        // case declares a new one.
        toolkit().freeBitmap(&bitmap);
    }
}

}  // namespace
