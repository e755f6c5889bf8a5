// Pictures reduced by boxes while their rows are decoded: the same pixels as
// the whole picture decoded and box-averaged with its colours weighted by
// alpha, under a memory budget the whole picture does not fit, and no
// colour of a clear pixel tinting its opaque neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "codec_decode.h"
#include "file/codecs/row_box_reduction.h"
#include "file/codecs/tiff_codec.h"
#include "file/codecs/webp_codec.h"
#include "gif_builder.h"
#include "png_encode.h"
#include "tiff_builder.h"
#include "toolkit_test_util.h"
#include "webp_builder.h"

namespace tk {
extern const Codec kPngCodec;
extern const Codec kGifCodec;
}  // namespace tk

namespace {

using tktest::Bitmap;

constexpr int32_t kWidth = 1203, kHeight = 805;  // boxes of 10 x 10, partial at the edges
constexpr int32_t kFactor = 10;

// The pixel as 0xAARRGGBB (opaque in pictures without alpha), or 0 when it
// cannot be read.
uint32_t argbAt(const struct_TK_Bitmap &bitmap, int32_t x, int32_t y) {
    uint32_t argb = 0;
    if (!tk_get_pixel(&bitmap, x, y, &argb)) return 0;
    const bool alpha = bitmap.BitsPerPixel == 32 || bitmap.BitsPerPixel == 64;
    return alpha ? argb : argb | 0xFF000000u;
}

uint32_t channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// The whole picture's box of `factor` at (outX, outY): colours weighted by
// alpha, alpha averaged, as 0xAARRGGBB.
uint32_t weightedBox(const struct_TK_Bitmap &whole, int32_t outX, int32_t outY, int32_t factor) {
    double sums[3] = {}, alpha = 0;
    int count = 0;
    for (int32_t y = outY * factor; y < std::min(whole.Height, (outY + 1) * factor); ++y)
        for (int32_t x = outX * factor; x < std::min(whole.Width, (outX + 1) * factor); ++x) {
            const uint32_t p = argbAt(whole, x, y);
            const double a = channel(p, 24);
            for (int c = 0; c < 3; ++c) sums[c] += channel(p, 8 * c) * a;
            alpha += a;
            ++count;
        }
    uint32_t out = uint32_t(alpha / count + 0.5) << 24;
    for (int c = 0; c < 3; ++c)
        if (alpha > 0) out |= uint32_t(sums[c] / alpha + 0.5) << (8 * c);
    return out;
}

// The colour of a pixel laid over white, as 0xRRGGBB.
uint32_t overWhite(uint32_t argb) {
    const uint32_t a = channel(argb, 24);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
        out |= ((channel(argb, 8 * c) * a + 255 * (255 - a) + 127) / 255) << (8 * c);
    return out;
}

// Loads `file` whole and reduced to about a twentieth, and checks the
// reduced picture box by box against the whole one: alpha within a level,
// colours within two where the box has some opacity. A load that
// `streams` its rows keeps within half the whole picture's bytes, which the
// whole load is refused (for pictures of a byte a pixel or more: packed
// ones are smaller whole than the decoder's own working memory).
void expectReducedLikeWhole(const tk::Codec &codec, const std::vector<uint8_t> &file,
                            bool withAlpha, bool streams = true) {
    Bitmap whole;
    tk::ImageInfo info;
    ASSERT_EQ(tktest::loadWith(codec, file, whole, &info), TK_SUCCESS);
    const int32_t width = whole->Width, height = whole->Height;

    const bool bounded = streams && whole->BitsPerPixel >= 8;
    const uint64_t budget = bounded ? uint64_t(whole->BytesPerLine) * uint64_t(height) / 2
                                    : PictureLimits::loadMemoryBudget;
    if (bounded) {
        Bitmap refused;
        tk::BitmapSink wholeSink(refused.get(), budget);
        EXPECT_EQ(codec.load(tktest::inMemory(file), {}, wholeSink, &info), TK_ERR_NO_MEMORY);
    }

    tk::DecodeRequest request;
    request.reduceToWidth = width / (2 * kFactor);
    request.reduceToHeight = height / (2 * kFactor);
    Bitmap reduced;
    tk::BitmapSink sink(reduced.get(), budget);
    ASSERT_EQ(codec.load(tktest::inMemory(file), request, sink, &info), TK_SUCCESS);
    EXPECT_EQ(info.width, width);  // the file's own size is still reported
    ASSERT_EQ(reduced->Width, tk::reducedSide(width, kFactor));
    ASSERT_EQ(reduced->Height, tk::reducedSide(height, kFactor));
    EXPECT_EQ(reduced->BitsPerPixel == 32 || reduced->BitsPerPixel == 64, withAlpha);
    EXPECT_TRUE(codec.readDepths.has(reduced->BitsPerPixel)) << reduced->BitsPerPixel;

    int worstColour = 0, worstAlpha = 0;
    for (int32_t y = 0; y < reduced->Height; ++y)
        for (int32_t x = 0; x < reduced->Width; ++x) {
            const uint32_t want = weightedBox(whole.handle, x, y, kFactor);
            const uint32_t got = argbAt(reduced.handle, x, y);
            if (withAlpha)
                worstAlpha =
                    std::max(worstAlpha, std::abs(int(channel(got, 24)) - int(channel(want, 24))));
            if (channel(want, 24) == 0) continue;
            for (int shift = 0; shift < 24; shift += 8)
                worstColour = std::max(
                    worstColour, std::abs(int(channel(got, shift)) - int(channel(want, shift))));
        }
    EXPECT_LE(worstColour, 2);
    EXPECT_LE(worstAlpha, 1);
}

// Opaque red on the left, clear green on the right, the edge inside a box:
// laid over white, every reduced pixel is red thinned by white (green and
// blue alike), never tinted by the clear pixels' green.
void expectNoHaloAtTheEdge(const tk::Codec &codec, const std::vector<uint8_t> &file) {
    tk::DecodeRequest request;
    request.reduceToWidth = kWidth / (2 * kFactor);
    request.reduceToHeight = kHeight / (2 * kFactor);
    Bitmap reduced;
    tk::ImageInfo info;
    ASSERT_EQ(tktest::loadWith(codec, file, reduced, &info, request), TK_SUCCESS);
    ASSERT_EQ(reduced->Width, tk::reducedSide(kWidth, kFactor));
    int partial = 0;
    for (int32_t y = 0; y < reduced->Height; ++y)
        for (int32_t x = 0; x < reduced->Width; ++x) {
            const uint32_t argb = argbAt(reduced.handle, x, y);
            const uint32_t shown = overWhite(argb);
            ASSERT_LE(std::abs(int(channel(shown, 8)) - int(channel(shown, 0))), 1)
                << x << "," << y << " " << std::hex << argb;
            ASSERT_GE(channel(shown, 16), 254u) << x << "," << y;
            if (channel(argb, 24) != 0 && channel(argb, 24) != 255) ++partial;
        }
    EXPECT_GT(partial, 0);  // the edge's boxes are part opaque
}

constexpr int32_t kEdge = 605;  // the first clear column

bool opaqueRed(int32_t x) { return x < kEdge; }

// PNG pictures of each kind the reduction reads, filled by `pixel` (x, y,
// and the sample's index within the pixel) in the file's samples.
struct PngKind {
    const char *name;
    uint8_t colorType, bitDepth;
    bool withAlpha;
};

int samplesOf(uint8_t colorType) {
    switch (colorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
        case SPNG_COLOR_TYPE_INDEXED:
            return 1;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return 2;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return 3;
        default:
            return 4;
    }
}

std::vector<uint8_t> pngOf(const PngKind &kind,
                           const std::function<uint32_t(int32_t, int32_t, int)> &sample,
                           const std::function<void(spng_ctx *)> &chunks = {}) {
    const int samples = samplesOf(kind.colorType);
    const size_t rowBytes = (size_t(kWidth) * samples * kind.bitDepth + 7) / 8;
    std::vector<uint8_t> pixels(rowBytes * kHeight, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int s = 0; s < samples; ++s) {
                const uint32_t v = sample(x, y, s);
                uint8_t *row = &pixels[size_t(y) * rowBytes];
                const size_t index = size_t(x) * samples + s;
                if (kind.bitDepth == 16) {  // PNG's samples are big-endian
                    row[2 * index] = uint8_t(v >> 8);
                    row[2 * index + 1] = uint8_t(v);
                } else if (kind.bitDepth == 8) {
                    row[index] = uint8_t(v);
                } else {
                    const size_t bit = index * kind.bitDepth;
                    row[bit / 8] |= uint8_t(v << (8 - kind.bitDepth - bit % 8));
                }
            }
    spng_ihdr header{};
    header.width = kWidth;
    header.height = kHeight;
    header.bit_depth = kind.bitDepth;
    header.color_type = kind.colorType;
    return tktest::encodeSpng(header, pixels, chunks);
}

// A palette of `entries` varied colours, every third entry clear when
// `clear`.
std::function<void(spng_ctx *)> paletteChunks(uint32_t entries, bool clear) {
    return [entries, clear](spng_ctx *ctx) {
        spng_plte palette{};
        palette.n_entries = entries;
        for (uint32_t i = 0; i < entries; ++i)
            palette.entries[i] = {uint8_t(i), uint8_t(i * 7), uint8_t(255 - i), 0};
        spng_set_plte(ctx, &palette);
        if (!clear) return;
        spng_trns trns{};
        trns.n_type3_entries = entries;
        for (uint32_t i = 0; i < entries; ++i) trns.type3_alpha[i] = i % 3 == 0 ? 0 : uint8_t(i);
        spng_set_trns(ctx, &trns);
    };
}

// Detail that boxes average: varied levels, and alpha that runs from clear
// to opaque with fully clear patches.
uint32_t detail(int32_t x, int32_t y, int s, uint32_t top) {
    const uint32_t v = uint32_t(x * (3 + s) + y * (5 + 2 * s) + s * 40) % (top + 1);
    return v;
}

uint32_t alphaAt(int32_t x, int32_t y, uint32_t top) {
    if ((x / 37 + y / 23) % 4 == 0) return 0;
    return uint32_t(x * 11 + y * 3) % (top + 1);
}

TEST(ReducedRows, PngOfEveryKindAveragesWithItsAlpha) {
    const PngKind kinds[] = {
        {"rgba8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true},
        {"rgba16", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, true},
        {"gray-alpha8", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, true},
        {"gray-alpha16", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, true},
        {"palette", SPNG_COLOR_TYPE_INDEXED, 8, false},
        {"palette-clear", SPNG_COLOR_TYPE_INDEXED, 8, true},
        {"palette4", SPNG_COLOR_TYPE_INDEXED, 4, false},
        {"gray1", SPNG_COLOR_TYPE_GRAYSCALE, 1, false},
        {"gray2", SPNG_COLOR_TYPE_GRAYSCALE, 2, false},
        {"gray4", SPNG_COLOR_TYPE_GRAYSCALE, 4, false},
    };
    for (const PngKind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const uint32_t top = (1u << kind.bitDepth) - 1;
        const int samples = samplesOf(kind.colorType);
        const bool hasAlphaSample = samples == 2 || samples == 4;
        const auto sample = [&](int32_t x, int32_t y, int s) {
            if (hasAlphaSample && s == samples - 1) return alphaAt(x, y, top);
            return detail(x, y, s, top);
        };
        const bool palette = kind.colorType == SPNG_COLOR_TYPE_INDEXED;
        const std::vector<uint8_t> file =
            pngOf(kind, sample, palette ? paletteChunks(top + 1, kind.withAlpha) : nullptr);
        ASSERT_FALSE(file.empty());
        expectReducedLikeWhole(tk::kPngCodec, file, kind.withAlpha);
    }
}

TEST(ReducedRows, PngClearPixelsLeaveNoHalo) {
    const struct {
        PngKind kind;
        std::function<void(spng_ctx *)> chunks;
    } cases[] = {
        {{"rgba8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true}, nullptr},
        {{"rgba16", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16, true}, nullptr},
        {{"palette-clear", SPNG_COLOR_TYPE_INDEXED, 8, true},
         [](spng_ctx *ctx) {
             spng_plte palette{};
             palette.n_entries = 2;
             palette.entries[0] = {255, 0, 0, 0};
             palette.entries[1] = {0, 255, 0, 0};
             spng_set_plte(ctx, &palette);
             spng_trns trns{};
             trns.n_type3_entries = 2;
             trns.type3_alpha[0] = 255;
             trns.type3_alpha[1] = 0;
             spng_set_trns(ctx, &trns);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.name);
        const uint32_t top = (1u << c.kind.bitDepth) - 1;
        const auto sample = [&](int32_t x, int32_t, int s) -> uint32_t {
            if (c.kind.colorType == SPNG_COLOR_TYPE_INDEXED) return opaqueRed(x) ? 0 : 1;
            // red, green, blue, alpha
            const uint32_t red[4] = {top, 0, 0, top}, clearGreen[4] = {0, top, 0, 0};
            return opaqueRed(x) ? red[s] : clearGreen[s];
        };
        const std::vector<uint8_t> file = pngOf(c.kind, sample, c.chunks);
        ASSERT_FALSE(file.empty());
        expectNoHaloAtTheEdge(tk::kPngCodec, file);
    }
}

// A GIF screen of kWidth x kHeight whose one frame, placed inside it, has
// `frameWidth` x `frameHeight` pixels of varied indices, the rest showing
// the background; the frame's index `transparent` clear when set.
tktest::GifLayout gifScreen(int left, int top, int frameWidth, int frameHeight, int transparent) {
    tktest::GifLayout layout;
    layout.width = kWidth;
    layout.height = kHeight;
    for (uint32_t i = 0; i < 256; ++i)
        layout.globalColours.push_back(tktest::rgb(i, (i * 7) & 0xFF, 255 - i));
    layout.backgroundIndex = 200;
    tktest::GifFrameLayout frame;
    frame.left = left;
    frame.top = top;
    frame.width = frameWidth;
    frame.height = frameHeight;
    frame.controlBlock = transparent >= 0;
    frame.transparentIndex = transparent;
    frame.indices.resize(size_t(frameWidth) * size_t(frameHeight));
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < frameWidth; ++x)
            frame.indices[size_t(y) * frameWidth + x] = uint8_t(detail(x, y, 0, 255));
    layout.frames.push_back(frame);
    return layout;
}

TEST(ReducedRows, GifScreenAveragesWithItsTransparency) {
    const struct {
        const char *name;
        int left, top, width, height, transparent;
        int endAfter;         // pixels of data before its end code, or -1
        bool cutWithTrailer;  // the data cut in its middle and the trailer put after it
        bool interlaced = false;
    } cases[] = {
        {"whole screen", 0, 0, kWidth, kHeight, -1, -1, false},
        {"whole screen, clear index", 0, 0, kWidth, kHeight, 3, -1, false},
        {"frame inside the screen", 95, 51, 900, 500, -1, -1, false},
        {"frame inside, clear index", 95, 51, 900, 500, 0, -1, false},
        {"frame past the right and bottom", 700, 600, 900, 500, 5, -1, false},
        {"data ending early", 0, 13, kWidth, 700, -1, kWidth * 300 + 17, false},
        {"data cut, trailer after it", 0, 0, kWidth, kHeight, 7, -1, true},
        {"interlaced", 0, 0, kWidth, kHeight, -1, -1, false, true},
        {"interlaced frame inside, clear index", 95, 51, 900, 501, 0, -1, false, true},
        {"interlaced data ending early", 0, 13, kWidth, 700, 2, kWidth * 300 + 17, false, true},
        {"interlaced data cut, trailer after it", 0, 0, kWidth, kHeight, -1, -1, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tktest::GifLayout layout = gifScreen(c.left, c.top, c.width, c.height, c.transparent);
        layout.frames[0].endAfter = c.endAfter;
        layout.frames[0].interlaced = c.interlaced;
        std::vector<uint8_t> file = tktest::buildGif(layout);
        if (c.cutWithTrailer) {
            file.resize(file.size() / 2);
            file.push_back(0x3B);
        }
        // An interlaced frame's indices are held whole until its passes
        // are over.
        expectReducedLikeWhole(tk::kGifCodec, file, c.transparent >= 0, !c.interlaced);
    }
}

TEST(ReducedRows, GifClearPixelsLeaveNoHalo) {
    tktest::GifLayout layout = gifScreen(0, 0, kWidth, kHeight, 1);
    layout.globalColours = {0xFF0000, 0x00FF00};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            layout.frames[0].indices[size_t(y) * kWidth + x] = opaqueRed(x) ? 0 : 1;
    expectNoHaloAtTheEdge(tk::kGifCodec, tktest::buildGif(layout));
}

// A page of kWidth x kHeight pixels, or `scale` times that on both sides.
tktest::TiffLayout tiffPage(uint16_t bits, uint16_t samples, uint16_t photometric,
                            uint32_t scale = 1) {
    tktest::TiffLayout layout;
    layout.width = kWidth * scale;
    layout.height = kHeight * scale;
    layout.bitsPerSample = bits;
    layout.samplesPerPixel = samples;
    layout.photometric = photometric;
    layout.rowsPerStrip = 16;
    return layout;
}

TEST(ReducedRows, TiffStripsAndTilesAverageWithTheirAlpha) {
    const struct {
        const char *name;
        uint16_t bits, samples, photometric;
        uint16_t extra;  // the extra sample's kind, 0: none
        uint16_t compression;
        // Gray pages are made larger, so that half of one is more than
        // libtiff's own working memory.
        uint32_t scale = 1;
        uint32_t tileWidth = 0, tileHeight = 0;  // 0: strips
    } cases[] = {
        {"rgb8", 8, 3, PHOTOMETRIC_RGB, 0, COMPRESSION_NONE},
        {"rgb16", 16, 3, PHOTOMETRIC_RGB, 0, COMPRESSION_ADOBE_DEFLATE},
        {"rgba8", 8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW},
        {"rgba16 premultiplied", 16, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_NONE},
        {"gray8", 8, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_PACKBITS, 3},
        {"gray16 white is zero", 16, 1, PHOTOMETRIC_MINISWHITE, 0, COMPRESSION_NONE, 2},
        {"gray and alpha", 8, 2, PHOTOMETRIC_MINISBLACK, EXTRASAMPLE_UNASSALPHA, COMPRESSION_NONE},
        {"cmyk8", 8, 4, PHOTOMETRIC_SEPARATED, 0, COMPRESSION_NONE},
        {"rgba8 in tiles", 8, 4, PHOTOMETRIC_RGB, EXTRASAMPLE_UNASSALPHA, COMPRESSION_LZW, 1, 256,
         48},
        {"gray16 in tiles", 16, 1, PHOTOMETRIC_MINISBLACK, 0, COMPRESSION_ADOBE_DEFLATE, 2, 128,
         16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tktest::TiffLayout layout = tiffPage(c.bits, c.samples, c.photometric, c.scale);
        layout.compression = c.compression;
        layout.tileWidth = c.tileWidth;
        layout.tileHeight = c.tileHeight;
        if (c.extra) layout.extraSamples = {c.extra};
        const uint32_t top = (1u << c.bits) - 1;
        const bool premultiplied = c.extra == EXTRASAMPLE_ASSOCALPHA;
        layout.sample = [&](uint32_t x, uint32_t y, uint32_t s) -> uint32_t {
            const int32_t px = int32_t(x), py = int32_t(y);
            if (c.extra && s == c.samples - 1u) return alphaAt(px, py, top);
            const uint32_t level = detail(px, py, int(s), top);
            return premultiplied ? level * alphaAt(px, py, top) / top : level;
        };
        const std::vector<uint8_t> file = tktest::buildTiff(layout);
        ASSERT_FALSE(file.empty());
        expectReducedLikeWhole(tk::kTiffCodec, file, c.extra != 0);
    }
}

TEST(ReducedRows, TiffClearPixelsLeaveNoHalo) {
    for (const uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        tktest::TiffLayout layout = tiffPage(bits, 4, PHOTOMETRIC_RGB);
        layout.extraSamples = {EXTRASAMPLE_UNASSALPHA};
        const uint32_t top = (1u << bits) - 1;
        layout.sample = [&](uint32_t x, uint32_t, uint32_t s) -> uint32_t {
            const uint32_t red[4] = {top, 0, 0, top}, clearGreen[4] = {0, top, 0, 0};
            return opaqueRed(int32_t(x)) ? red[s] : clearGreen[s];
        };
        expectNoHaloAtTheEdge(tk::kTiffCodec, tktest::buildTiff(layout));
    }
}

// A file cut in the middle of its pixels: the reduced load says so and
// keeps the reduced rows made before the cut.
TEST(ReducedRows, AFileCutShortKeepsTheRowsBeforeTheCut) {
    const PngKind rgba{"rgba8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true};
    const auto pngSample = [](int32_t x, int32_t y, int s) {
        return s == 3 ? 255u : detail(x, y, s, 255);
    };
    // Its directory before its pixels, so that a cut takes strips only.
    tktest::HandLaidTiff tiff;
    tiff.width = kWidth;
    tiff.height = kHeight;
    tiff.rowsPerStrip = 5;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) tiff.pixels.push_back(uint8_t(detail(x, y, 0, 255)));
    const struct {
        const char *name;
        const tk::Codec &codec;
        std::vector<uint8_t> file;
    } cases[] = {
        {"png", tk::kPngCodec, pngOf(rgba, pngSample)},
        {"gif", tk::kGifCodec, tktest::buildGif(gifScreen(0, 0, kWidth, kHeight, -1))},
        {"tiff", tk::kTiffCodec, tktest::layOut(tiff)},
        {"lossy webp with alpha", tk::kWebpCodec,
         tktest::encodeWebp(tktest::makeBgra(kWidth, kHeight,
                                             [](int x, int y) {
                                                 return alphaAt(x, y, 255) << 24 |
                                                        tktest::rgb(detail(x, y, 0, 255), 90, 40);
                                             }),
                            false, true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap whole;
        tk::ImageInfo info;
        ASSERT_EQ(tktest::loadWith(c.codec, c.file, whole, &info), TK_SUCCESS);
        std::vector<uint8_t> cut = c.file;
        cut.resize(cut.size() / 2);
        tk::DecodeRequest request;
        request.reduceToWidth = kWidth / (2 * kFactor);
        request.reduceToHeight = kHeight / (2 * kFactor);
        Bitmap reduced;
        EXPECT_EQ(tktest::loadWith(c.codec, cut, reduced, &info, request), TK_ERR_INCOMPLETE);
        ASSERT_EQ(reduced->Width, tk::reducedSide(kWidth, kFactor));
        // The first reduced row is the whole picture's first band.
        for (int32_t x = 0; x < reduced->Width; ++x)
            ASSERT_EQ(argbAt(reduced.handle, x, 0), weightedBox(whole.handle, x, 0, kFactor)) << x;
    }
}

// A WebP still wanted smaller: a lossless one is scaled by libwebp while it
// decodes, straight to the size asked for, with its colours weighted by
// alpha (within what 8-bit premultiplied colours keep); a lossy one with
// alpha, which libwebp would scale with its colours apart from its alpha,
// is reduced by weighted boxes to twice that size. Either way the pixels
// are the whole picture's boxes, and no clear pixel's colour tints the
// opaque ones.
TEST(ReducedRows, WebpReducesWithItsAlpha) {
    constexpr int kAcross = 60, kDown = 40, kPicture = 20;  // pictures of 1200 x 800
    const auto varied = [](int x, int y) {
        const uint32_t alpha = alphaAt(x, y, 255);
        return alpha << 24 |
               tktest::rgb(detail(x, y, 0, 255), detail(x, y, 1, 255), detail(x, y, 2, 255));
    };
    const auto edge = [](int x, int) { return opaqueRed(x) ? 0xFFFF0000u : 0x0000FF00u; };
    const struct {
        const char *name;
        bool lossless;
        uint32_t (*pick)(int, int);
        int side;       // of the boxes the reduced pixels are
        int tolerance;  // of colours with some opacity
    } cases[] = {
        {"lossless", true, +varied, 20, 3},
        {"lossless edge", true, +edge, 20, 3},
        {"lossy", false, +varied, 10, 2},
        {"lossy edge", false, +edge, 10, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> file = tktest::encodeWebp(
            tktest::makeBgra(kAcross * kPicture, kDown * kPicture, c.pick), c.lossless, true);
        ASSERT_FALSE(file.empty());
        Bitmap whole, reduced;
        tk::ImageInfo info;
        ASSERT_EQ(tktest::loadWith(tk::kWebpCodec, file, whole, &info), TK_SUCCESS);
        tk::DecodeRequest request;
        request.reduceToWidth = kAcross;
        request.reduceToHeight = kDown;
        ASSERT_EQ(tktest::loadWith(tk::kWebpCodec, file, reduced, &info, request), TK_SUCCESS);
        ASSERT_EQ(reduced->Width, kAcross * kPicture / c.side);
        ASSERT_EQ(reduced->Height, kDown * kPicture / c.side);
        int worstColour = 0, worstAlpha = 0, worstTint = 0;
        for (int32_t y = 0; y < reduced->Height; ++y)
            for (int32_t x = 0; x < reduced->Width; ++x) {
                const uint32_t want = weightedBox(whole.handle, x, y, c.side);
                const uint32_t got = argbAt(reduced.handle, x, y);
                const uint32_t shown = overWhite(got);
                worstTint =
                    std::max(worstTint, std::abs(int(channel(shown, 8)) - int(channel(shown, 0))));
                worstAlpha =
                    std::max(worstAlpha, std::abs(int(channel(got, 24)) - int(channel(want, 24))));
                if (channel(want, 24) < 64) continue;  // too clear to keep its colour exact
                for (int shift = 0; shift < 24; shift += 8)
                    worstColour = std::max(worstColour, std::abs(int(channel(got, shift)) -
                                                                 int(channel(want, shift))));
            }
        if (c.pick == +edge) {
            EXPECT_LE(worstTint, 1);
        }
        EXPECT_LE(worstColour, c.tolerance);
        EXPECT_LE(worstAlpha, 1);
    }
}

// The whole sized load of a picture with opaque red beside clear green, in
// each format that holds alpha: the resize after the decoder's reduction
// weighs colours by alpha too, so laid over white the thumbnail is red
// thinned by white only, neither tinted by the clear green nor darkened by
// the black a clear reduced pixel holds.
TEST(ReducedRows, ASizedLoadLeavesNoHaloAtAClearEdge) {
    const PngKind rgba{"rgba8", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, true};
    const auto pngSample = [](int32_t x, int32_t, int s) -> uint32_t {
        const uint32_t red[4] = {255, 0, 0, 255}, clearGreen[4] = {0, 255, 0, 0};
        return opaqueRed(x) ? red[s] : clearGreen[s];
    };
    tktest::GifLayout gif = gifScreen(0, 0, kWidth, kHeight, 1);
    gif.globalColours = {0xFF0000, 0x00FF00};
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            gif.frames[0].indices[size_t(y) * kWidth + x] = opaqueRed(x) ? 0 : 1;
    tktest::TiffLayout tiff = tiffPage(8, 4, PHOTOMETRIC_RGB);
    tiff.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    tiff.sample = [&](uint32_t x, uint32_t y, uint32_t s) {
        return pngSample(int32_t(x), int32_t(y), int(s));
    };
    const tktest::Bgra edge = tktest::makeBgra(
        kWidth, kHeight, [](int x, int) { return opaqueRed(x) ? 0xFFFF0000u : 0x0000FF00u; });
    const struct {
        const char *name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"edge.png", pngOf(rgba, pngSample)},
        {"edge.gif", tktest::buildGif(gif)},
        {"edge.tif", tktest::buildTiff(tiff)},
        {"lossless.webp", tktest::encodeWebp(edge, true, true)},
        {"lossy.webp", tktest::encodeWebp(edge, false, true)},
    };
    testsupport::ScratchDir scratch;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(scratch.file(c.name), c.file);
        const WideString path(scratch.file(c.name));
        Bitmap sized;
        ASSERT_EQ(toolkit().loadFileSized(path.get(), sized.get(), sizeof(sized.handle), 90, 60, 0,
                                          4, TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        ASSERT_EQ(sized->BitsPerPixel, 32);
        int partial = 0, worstTint = 0, worstRed = 0;
        for (int32_t y = 0; y < sized->Height; ++y)
            for (int32_t x = 0; x < sized->Width; ++x) {
                const uint32_t argb = argbAt(sized.handle, x, y);
                const uint32_t shown = overWhite(argb);
                worstTint =
                    std::max(worstTint, std::abs(int(channel(shown, 8)) - int(channel(shown, 0))));
                worstRed = std::max(worstRed, 255 - int(channel(shown, 16)));
                if (channel(argb, 24) != 0 && channel(argb, 24) != 255) ++partial;
            }
        EXPECT_LE(worstTint, 2);
        EXPECT_LE(worstRed, 2);
        EXPECT_GT(partial, 0);
    }
}

}  // namespace
