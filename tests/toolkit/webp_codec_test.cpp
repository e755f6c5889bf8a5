// The WebP reader over stills and animations made with libwebp, files of
// the WebP tools, and malformed and truncated files.
#include "file/codecs/webp_codec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_decode.h"
#include "test_support.h"
#include "webp_builder.h"

namespace {

using tktest::Bitmap;
using tktest::Bytes;
using tktest::encodeWebp;
using tktest::inMemory;
using tktest::makeBgra;
using tktest::prefix;

// Pictures with known pixels are encoded in memory, or read from fixtures, and passed through the
// WebP codec, and what comes back is compared with the function that made them. Each picture
// function gives 0xAARRGGBB for a position, so it serves both as the encoder's source and as the
// expected result. The tests check reading the facts of a file and loading its bitmap, with one
// request that counts frames and one that does not. Damaged files are checked by status, and a
// truncated one also by the rows it still yields.
const tktest::Loader loadWebp{tk::kWebpCodec};

// Uses the formula of tktest::patternRgb with opaque alpha added. The shifts bind tighter than the
// ors, so each masked byte lands in its own channel: at (1, 2) red is 59, green 113 and blue 163.
uint32_t pattern(int x, int y) {
    return 0xFF000000u | uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
           uint32_t((y * 53 + 7) & 0xFF) << 8 | uint32_t((x * 5 + y * 29 + 100) & 0xFF);
}
// Keeps the colours of pattern, so the same source encoded without alpha must come back as
// pattern. Over 7 by 5 pixels alpha is 0 only at (0, 0) and wraps near the far corner: at (6, 4)
// 240 + 100 = 340 becomes 84.
uint32_t translucent(int x, int y) {
    return (pattern(x, y) & 0xFFFFFF) | uint32_t((x * 40 + y * 25) & 0xFF) << 24;
}
// Slow changes, which lossy coding keeps close.
uint32_t smooth(int x, int y) {
    // Nothing is masked here, so the size must keep each channel within a byte. At (31, 23), the
    // far corner of the 32 by 24 pictures, red is 164, green 131 and blue 168.
    return 0xFF000000u | uint32_t(40 + x * 4) << 16 | uint32_t(200 - y * 3) << 8 |
           uint32_t(60 + x * 2 + y * 2);
}
// Alpha falls by 6 a column, from 255 to 69 at x = 31, so no pixel of a 32-wide picture is fully
// transparent and every colour gets compared.
uint32_t smoothTranslucent(int x, int y) {
    return (smooth(x, y) & 0xFFFFFF) | uint32_t(255 - x * 6) << 24;
}
constexpr uint32_t kCleared = 0;  // expected: fully transparent

using Expected = std::function<uint32_t(int x, int y)>;  // 0xAARRGGBB

// Compares every pixel, or the one at (onlyX, onlyY) when given.
void expectPixels(const struct_TK_Bitmap &bitmap, const Expected &expected, int tolerance,
                  bool compareAlpha, int onlyX = -1, int onlyY = -1) {
    for (int32_t y = 0; y < bitmap.Height; ++y)
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            // A negative onlyX selects the whole picture. A chosen point must lie inside the
            // bitmap, since otherwise nothing is compared.
            if (onlyX >= 0 && (x != onlyX || y != onlyY)) continue;
            uint32_t got = 0;
            // A fatal failure leaves only this function, at the first bad pixel. A caller that
            // does not check for it goes on with its next case.
            ASSERT_TRUE(tk_get_pixel(&bitmap, x, y, &got));
            const uint32_t want = expected(x, y);
            // The shifts visit blue, green, red and alpha in turn, and the tolerance applies to
            // each channel separately.
            for (int shift : {0, 8, 16, 24}) {
                if (shift == 24 && !compareAlpha) continue;
                // Colour under zero alpha cannot be seen, and libwebp's simple lossless encoder
                // may change it, so only the alpha of such a pixel is compared.
                if (compareAlpha && (want >> 24) == 0 && shift < 24) continue;
                const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
                ASSERT_LE(std::abs(g - w), tolerance)
                    << "at " << x << "," << y << ": got " << std::hex << got << " want " << want;
            }
        }
}

void expectPixel(const struct_TK_Bitmap &bitmap, int x, int y, uint32_t want, int tolerance,
                 bool compareAlpha) {
    // The lambda ignores its coordinates because x and y already limit the comparison to one
    // pixel.
    expectPixels(
        bitmap, [&](int, int) { return want; }, tolerance, compareAlpha, x, y);
}

// One file with the facts and pixels it must give. The alpha field is both an expected fact and
// the switch for comparing alpha, and tolerance is the largest difference allowed in a channel, 0
// for lossless files.
struct WebpCase {
    std::string name;
    Bytes file;
    int32_t width, height, bitsPerPixel;
    bool alpha, background;
    COLORREF backgroundColour;
    Expected expected;
    int tolerance;
};

std::vector<WebpCase> validCases() {
    std::vector<WebpCase> cases;
    cases.push_back({"lossless", encodeWebp(makeBgra(7, 5, pattern), true, false), 7, 5, 24, false,
                     false, 0, pattern, 0});
    cases.push_back({"lossless with alpha", encodeWebp(makeBgra(7, 5, translucent), true, true), 7,
                     5, 32, true, false, 0, translucent, 0});
    cases.push_back({"lossy", encodeWebp(makeBgra(32, 24, smooth), false, false), 32, 24, 24, false,
                     false, 0, smooth, 12});
    cases.push_back({"lossy with alpha",
                     encodeWebp(makeBgra(32, 24, smoothTranslucent), false, true), 32, 24, 32, true,
                     false, 0, smoothTranslucent, 12});

    // A first frame smaller than the canvas leaves the rest transparent.
    const Bytes small = encodeWebp(makeBgra(6, 4, pattern), true, false);
    const Bytes full = encodeWebp(makeBgra(12, 10, smooth), true, false);
    // The small frame covers x 2 to 7 and y 4 to 7, so canvas pixel (2, 4) must equal pattern(0,
    // 0). The uncovered canvas calls for alpha and 32 bits although both frames are opaque. The
    // full second frame must not show, as only the first is loaded.
    cases.push_back({"animation, first frame inside the canvas",
                     tktest::animateWebp(12, 10, 0xFF336699, {{small, 2, 4}, {full, 0, 0}}), 12, 10,
                     32, true, true, RGB(0x33, 0x66, 0x99),
                     [](int x, int y) {
                         return x >= 2 && x < 8 && y >= 4 && y < 8 ? pattern(x - 2, y - 4)
                                                                   : kCleared;
                     },
                     0});
    // With the canvas covered by opaque pixels, no alpha is needed and the depth is 24. The
    // background is reported without its alpha byte, so 0x80FFFFFF gives plain white.
    cases.push_back({"animation, opaque first frame filling the canvas",
                     tktest::animateWebp(12, 10, 0x80FFFFFF, {{full, 0, 0}, {small, 2, 4}}), 12, 10,
                     24, false, true, RGB(255, 255, 255), smooth, 0});
    return cases;
}

TEST(WebpCodec, StillsAndAnimationsLoad) {
    for (const WebpCase &c : validCases()) {
        SCOPED_TRACE(c.name);
        // The builders return no bytes when encoding or assembling fails, so this separates a
        // failure there from one in the reader.
        ASSERT_FALSE(c.file.empty());
        tk::ImageInfo info;
        ASSERT_EQ(tk::kWebpCodec.readInfo(inMemory(c.file), {}, &info), TK_SUCCESS);
        EXPECT_EQ(info.format, TK_FMT_WEBP);
        // The frame count is 1 even for the two-frame animations, because the default request does
        // not ask for counting.
        tktest::expectFacts(info, {c.width, c.height, c.bitsPerPixel, 1, c.alpha});
        ASSERT_NO_FATAL_FAILURE(tktest::expectBackground(info, c.background, c.backgroundColour));

        Bitmap bitmap;
        tk::ImageInfo loaded;
        ASSERT_EQ(loadWebp(c.file, bitmap, &loaded), TK_SUCCESS);
        EXPECT_EQ(bitmap->Width, c.width);
        EXPECT_EQ(bitmap->BitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(loaded.flags, info.flags);
        expectPixels(bitmap.handle, c.expected, c.tolerance, c.alpha);
    }
}

TEST(WebpCodec, ColourOrderFollowsTheRequest) {
    for (bool alpha : {false, true})
        for (int32_t order : {TK_ORDER_RGB, TK_ORDER_BGR}) {
            const Bytes file = encodeWebp(makeBgra(5, 3, translucent), true, alpha);
            Bitmap bitmap;
            ASSERT_NO_FATAL_FAILURE(tktest::loadInOrder(tk::kWebpCodec, file, order, bitmap));
            // The expected colours do not depend on the order requested, since tk_get_pixel
            // answers in 0xAARRGGBB. With no tolerance, swapped channels show at once: pattern(0,
            // 0) has red 0 and blue 100.
            expectPixels(bitmap.handle, alpha ? translucent : pattern, 0, alpha);
        }
}

TEST(WebpCodec, FramesAreCountedOnlyWhenAsked) {
    const Bytes still = encodeWebp(makeBgra(4, 4, pattern), true, false);
    // The frames are pushed into the muxer one by one, so three identical stills remain three
    // frames.
    const Bytes animation = tktest::animateWebp(4, 4, 0, {{still}, {still}, {still}});
    const tk::DecodeRequest counting = tktest::countingFrames();
    struct Case {
        // Holds a reference, which is valid because still and animation outlive the loop.
        const Bytes &file;
        bool count;
        int32_t frames;
    };
    for (const Case &c :
         {Case{animation, true, 3}, Case{animation, false, 1}, Case{still, true, 1}}) {
        tk::ImageInfo info;
        ASSERT_EQ(tk::kWebpCodec.readInfo(inMemory(c.file),
                                          c.count ? counting : tk::DecodeRequest{}, &info),
                  TK_SUCCESS);
        EXPECT_EQ(info.frameCount, c.frames);
        Bitmap bitmap;
        ASSERT_EQ(loadWebp(c.file, bitmap, &info, c.count ? counting : tk::DecodeRequest{}),
                  TK_SUCCESS);
        EXPECT_EQ(info.frameCount, c.frames);
    }
}

TEST(WebpCodec, FilesOfTheWebpTools) {
    struct Case {
        const char *file;
        tktest::Facts facts;  // width, height, depth, frames, alpha
        bool background;
        COLORREF backgroundColour;
        struct {
            int32_t x, y;
            uint32_t argb;  // alpha compared only with alpha
            int tolerance;
        } pixel;
    };
    // Each row checks one pixel, so a file appears twice where two places matter. The alpha byte
    // of a colour counts only in rows whose facts include alpha, and the row expecting 0x00000000
    // therefore checks alpha alone.
    const Case cases[] = {
        {"webp/valid/lossy.webp", {16, 8, 24, 1, false}, false, 0, {2, 4, 0xFFFF0000, 24}},
        {"webp/valid/lossy.webp", {16, 8, 24, 1, false}, false, 0, {13, 4, 0xFF0000FF, 24}},
        {"webp/valid/lossless_alpha.webp", {8, 8, 32, 1, true}, false, 0, {1, 1, 0x8000FF00, 1}},
        {"webp/valid/lossless_alpha.webp", {8, 8, 32, 1, true}, false, 0, {6, 6, 0x00000000, 0}},
        {"webp/valid/anim2.webp",
         {8, 8, 24, 2, false},
         true,
         RGB(255, 255, 255),
         {3, 3, 0xFFFF0000, 0}},
        {"webp/valid/from_gif.webp",
         {8, 6, 24, 3, false},
         true,
         RGB(255, 0, 0),
         {0, 0, 0xFFFF0000, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        tk::ImageInfo info;
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(
            tktest::loadFixtureCountingFrames(tk::kWebpCodec, c.file, bitmap, &info, c.facts));
        ASSERT_NO_FATAL_FAILURE(tktest::expectBackground(info, c.background, c.backgroundColour));
        expectPixel(bitmap.handle, c.pixel.x, c.pixel.y, c.pixel.argb, c.pixel.tolerance,
                    c.facts.alpha);
    }
}

TEST(WebpCodec, MalformedAndTruncatedFilesGiveErrors) {
    const Bytes lossless = encodeWebp(makeBgra(40, 40, pattern), true, false);
    const Bytes lossy = encodeWebp(makeBgra(64, 64, smooth), false, false);
    const Bytes still = encodeWebp(makeBgra(16, 16, pattern), true, false);
    const Bytes animation = tktest::animateWebp(16, 16, 0, {{still}, {still}});
    Bytes badSignature = lossless;
    // The container header takes 12 bytes and the chunk header 8, so the bitstream starts at
    // offset 20.
    badSignature[20] = 0x00;  // the lossless bitstream's signature byte
    Bytes badChunk = lossless;
    // Offset 12 is the first letter of the first chunk's name, right after the container header.
    badChunk[12] = 'X';
    // The file stays small because only a 16 by 16 frame is stored. The canvas has 3.6 billion
    // pixels, just under the 2^32 that the muxer accepts.
    const Bytes hugeCanvas = tktest::animateWebp(60000, 60000, 0, {{still}});

    // The first status is for reading the facts, the second for loading. A still cut in half keeps
    // its header, so its facts are read while loading is incomplete. The animation has 44 bytes
    // before two equal frames of F bytes: half its size less 10 is F + 12, short of the first
    // frame's end at F + 44. Cutting 10 bytes from the end harms only the second frame, so the
    // first still loads.
    const tktest::StatusCase cases[] = {
        {"empty", {}, TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"not WebP",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'},
         TK_ERR_FILE_FORMAT,
         TK_ERR_FILE_FORMAT},
        {"container header only", prefix(lossless, 12), TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"cut in the bitstream header", prefix(lossless, 22), TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"lossless cut in half", prefix(lossless, lossless.size() / 2), TK_SUCCESS,
         TK_ERR_INCOMPLETE},
        {"lossy cut in half", prefix(lossy, lossy.size() / 2), TK_SUCCESS, TK_ERR_INCOMPLETE},
        {"bad bitstream signature", badSignature, TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"unknown first chunk", badChunk, TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        // The frames of an animation are known once whole.
        {"animation cut in its first frame", prefix(animation, animation.size() / 2 - 10),
         TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"animation cut in its second frame", prefix(animation, animation.size() - 10), TK_SUCCESS,
         TK_SUCCESS},
        {"canvas over the limits", hugeCanvas, TK_SUCCESS, TK_ERR_NO_MEMORY},
    };
    // An empty file would fail the last case with a format error and say nothing about the canvas
    // limit.
    ASSERT_FALSE(hugeCanvas.empty());
    for (const tktest::StatusCase &c : cases) tktest::expectStatuses(tk::kWebpCodec, c);
}

TEST(WebpCodec, TruncatedFileKeepsTheRowsDecoded) {
    // Noise, so that the bitstream holds the rows in order rather than a
    // few shared codes.
    auto noise = [](int x, int y) {
        // Unsigned arithmetic wraps by definition, so the same position gives the same colour when
        // the expected value is worked out again below.
        uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
        v ^= v >> 13;
        v *= 2246822519u;
        return 0xFF000000u | (v ^ v >> 16);
    };
    for (bool lossless : {true, false}) {
        SCOPED_TRACE(lossless ? "lossless" : "lossy");
        const Bytes file = encodeWebp(makeBgra(64, 64, noise), lossless, false);
        Bitmap bitmap;
        tk::ImageInfo info;
        // An incomplete file reports an error and still leaves a bitmap. Three quarters of the
        // data is enough for the first row but not for the last.
        ASSERT_EQ(loadWebp(prefix(file, file.size() * 3 / 4), bitmap, &info), TK_ERR_INCOMPLETE);
        ASSERT_TRUE(tk_has_bitmap(bitmap.get()));
        // Lossy noise comes back far from its source: there it is enough that
        // the first row was written at all.
        int decoded = 0;
        for (int x = 0; x < 64; ++x) {
            uint32_t got = 0;
            ASSERT_TRUE(tk_get_pixel(bitmap.get(), x, 0, &got));
            if (got != 0) ++decoded;
            if (lossless) {
                // Alpha is masked off because the file was encoded without it.
                EXPECT_EQ(got & 0xFFFFFF, noise(x, 0) & 0xFFFFFF);
            }
        }
        EXPECT_GT(decoded, 32);
        // Rows the decoder did not reach must read as zero. An unreadable pixel would give
        // 0xFFFFFFFF from rgbAt and fail here.
        EXPECT_EQ(tktest::rgbAt(bitmap.handle, 5, 63), 0u);  // not reached
    }
}

}  // namespace
