// The TIFF reader over a table of layouts written by libtiff, files of
// another writer, and malformed and truncated files.
#include "file/codecs/tiff_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "codec_decode.h"
#include "test_support.h"
#include "tiff_builder.h"

namespace {

using tktest::Bitmap;
using tktest::buildTiff;
using tktest::Bytes;
using tktest::inMemory;
using tktest::prefix;
using tktest::TiffLayout;

// Builds TIFF files in memory, decodes them and compares statuses, reported facts and pixels with
// values worked out by formula. The same small sample functions feed both sides: a layout hands
// them to buildTiff, and an Expected turns them into the 0xAARRGGBB colour that should come back,
// so a change to one side must be made on the other. Well-formed layouts sit in one table that a
// single test walks, first reading the information and then loading the picture. Later tests read
// raw 16-bit rows, load fixture files, and damage hand-laid or written files to pin down which
// status results and which rows survive.
const tktest::Loader loadTiff{tk::kTiffCodec};

// An 8-bit sample that differs between neighbours, rows and samples.
uint32_t p8(uint32_t x, uint32_t y, uint32_t s) { return (x * 50 + y * 30 + s * 70 + 10) & 0xFF; }
// A 16-bit sample whose high byte is p8 and whose low byte still varies.
uint32_t p16(uint32_t x, uint32_t y, uint32_t s) {
    // At x = 1, y = 0, s = 0 the high byte is 60 and the low byte 13, giving 15373. Because the
    // two bytes differ, a sample cut to 8 bits and widened again by 257 would not come back equal.
    return p8(x, y, s) << 8 | ((x * 13 + s) & 0xFF);
}
// Alpha of at least 128, so premultiplied colours keep their precision.
uint32_t opacity(uint32_t x, uint32_t y) { return 128 + ((x * 37 + y * 11) & 0x7F); }

// Colour arguments are masked to 8 bits, so callers may pass levels that run past 255, as
// paletteRgb does. Alpha is not masked: bits above its low eight are shifted out of the result.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}
// Serves 16-bit layouts as well as 8-bit ones, since the high byte of p16 is p8 and the comparison
// looks at 8 bits per channel.
uint32_t rgbOf(uint32_t x, uint32_t y) { return argb(255, p8(x, y, 0), p8(x, y, 1), p8(x, y, 2)); }

using Expected = std::function<uint32_t(uint32_t x, uint32_t y)>;

// Filled by position in validCases, so the order of the fields matters: a new field belongs at the
// end, with a default, or every row of the table has to change.
struct TiffCase {
    std::string name;
    TiffLayout layout;
    // The depth expected of the bitmap, which may differ from the file's: 2-bit gray expects 4,
    // floating-point gray 8, CMYK with 8-bit samples 24.
    int32_t bitsPerPixel;
    int32_t order;
    // Decides two things: whether the information must carry the alpha flag, and whether the alpha
    // byte of the pixels is compared at all.
    bool alpha;
    Expected expected;  // 0xAARRGGBB
    // Largest difference allowed in one channel. The default demands exact pixels; rows that
    // involve lossy coding or rounding raise it.
    int tolerance = 0;
};

// Width and height keep the defaults of TiffLayout, which the flipped cases rely on. Any depth
// other than 16 gets p8, so the 12-bit layout built later holds values up to 255.
TiffLayout rgb(uint16_t bits = 8) {
    TiffLayout s;
    s.bitsPerSample = bits;
    s.sample = bits == 16 ? p16 : p8;
    return s;
}

// The value function is captured by copy because the layout outlives this call. An empty function
// may be passed only if the caller replaces `sample` before the file is built, as the gray with
// alpha case does; calling it would throw. At 1 bit a row of 21 pixels takes two full bytes and
// five bits of a third.
TiffLayout gray(uint16_t bits, std::function<uint32_t(uint32_t, uint32_t)> value) {
    TiffLayout s;
    s.width = 21, s.height = 3;  // rows of several bytes at every depth
    s.bitsPerSample = bits, s.samplesPerPixel = 1;
    s.photometric = PHOTOMETRIC_MINISBLACK;
    s.sample = [value](uint32_t x, uint32_t y, uint32_t) { return value(x, y); };
    return s;
}

uint32_t grayLevel(uint32_t level) { return argb(255, level, level, level); }

// A colour table whose entry i is (i * 40, 255 - i * 20, i * 7), each modulo 256.
uint32_t paletteRgb(uint32_t i) { return argb(255, i * 40, 255 - i * 20, i * 7); }
// A TIFF colour table holds 16-bit entries, normally spanning 0 to 65535, so levels are multiplied
// by 257: 80 becomes 20560. With eightBitTable they stay at 0 to 255, and the reader has to
// recognise that range or nearly all colours would turn black.
TiffLayout palette(uint16_t bits, bool eightBitTable = false) {
    TiffLayout s;
    s.width = 9, s.height = 3;
    s.bitsPerSample = bits, s.samplesPerPixel = 1;
    s.photometric = PHOTOMETRIC_PALETTE;
    const uint32_t count = 1u << bits, scale = eightBitTable ? 1 : 257;
    s.colormap.resize(3 * count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = paletteRgb(i);
        // The table is stored as all reds, then all greens, then all blues. For 2 bits, entry 2 is
        // the colour (80, 215, 14), and its parts go to positions 2, 6 and 10.
        s.colormap[i] = uint16_t(((c >> 16) & 0xFF) * scale);
        s.colormap[count + i] = uint16_t(((c >> 8) & 0xFF) * scale);
        s.colormap[2 * count + i] = uint16_t((c & 0xFF) * scale);
    }
    s.sample = [count](uint32_t x, uint32_t y, uint32_t) { return (x + y * 3) % count; };
    return s;
}
// Repeats the index formula that palette() gives its samples; the two must stay the same. The
// picture is 9 x 3, so x + y * 3 reaches 14: the smaller tables wrap round, while 4 and 8 bits use
// entries 0 to 14.
Expected paletteExpected(uint32_t bits) {
    return [bits](uint32_t x, uint32_t y) { return paletteRgb((x + y * 3) % (1u << bits)); };
}

// Many layouts start as copies of earlier ones: premultiplied and planesAlpha from rgba, tiled16
// from rgba16, cmyk16 from cmyk, floatTiledPlanes from floatPlanes. Editing a base therefore
// changes those derived after it. The expectations outlive this function, so their lambdas capture
// helpers by value; a capture by reference would dangle once the table is returned.
std::vector<TiffCase> validCases() {
    std::vector<TiffCase> cases;
    cases.push_back({"RGB, strips", rgb(), 24, TK_ORDER_BGR, false, rgbOf});
    for (auto [name, compression] : {std::pair{"RGB, LZW", COMPRESSION_LZW},
                                     std::pair{"RGB, Deflate", COMPRESSION_ADOBE_DEFLATE},
                                     std::pair{"RGB, PackBits", COMPRESSION_PACKBITS}}) {
        TiffLayout s = rgb();
        s.compression = uint16_t(compression);
        cases.push_back({name, s, 24, TK_ORDER_BGR, false, rgbOf});
    }
    TiffLayout predicted = rgb();
    predicted.compression = COMPRESSION_LZW;
    // The predictor stores each sample as its difference from the pixel to the left, so a reader
    // that skipped undoing it would get right values only in the first column.
    predicted.predictor = PREDICTOR_HORIZONTAL;
    cases.push_back({"RGB, LZW with predictor", predicted, 24, TK_ORDER_BGR, false, rgbOf});

    TiffLayout jpeg = rgb();
    jpeg.width = jpeg.height = 16;
    jpeg.rowsPerStrip = 16;
    jpeg.compression = COMPRESSION_JPEG;
    jpeg.photometric = PHOTOMETRIC_YCBCR;
    // The largest value is 15 * 6 + 15 * 4 + 2 * 40 = 230, so nothing wraps at 256. A wrap would
    // make a sharp edge, which JPEG blurs far beyond the tolerance of 12 given to this case.
    auto smooth = [](uint32_t x, uint32_t y, uint32_t s) { return x * 6 + y * 4 + s * 40; };
    jpeg.sample = smooth;
    cases.push_back({"YCbCr JPEG", jpeg, 24, TK_ORDER_BGR, false,
                     [smooth](uint32_t x, uint32_t y) {
                         return argb(255, smooth(x, y, 0), smooth(x, y, 1), smooth(x, y, 2));
                     },
                     12});

    TiffLayout rgba = rgb();
    rgba.samplesPerPixel = 4;
    rgba.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    rgba.sample = [](uint32_t x, uint32_t y, uint32_t s) {
        return s == 3 ? opacity(x, y) : p8(x, y, s);
    };
    // rgbOf sets alpha to 255, so that byte is cleared before the real opacity is put in; without
    // the mask the OR would leave every pixel opaque.
    Expected rgbaExpected = [](uint32_t x, uint32_t y) {
        return (rgbOf(x, y) & 0xFFFFFF) | opacity(x, y) << 24;
    };
    cases.push_back({"RGBA, straight alpha", rgba, 32, TK_ORDER_BGR, true, rgbaExpected});

    TiffLayout premultiplied = rgba;
    premultiplied.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
    // Stores colour times alpha, rounded. At the first pixel red is 10 and alpha 128, so (1280 +
    // 127) / 255 stores 5, and dividing by alpha again gives 5 * 255 / 128, about 10. With alpha
    // at least 128 the rounding error of half a level grows to about one at most, within the
    // tolerance of 2.
    premultiplied.sample = [](uint32_t x, uint32_t y, uint32_t s) {
        const uint32_t a = opacity(x, y);
        return s == 3 ? a : (p8(x, y, s) * a + 127) / 255;
    };
    cases.push_back(
        {"RGBA, premultiplied alpha", premultiplied, 32, TK_ORDER_BGR, true, rgbaExpected, 2});

    // The fourth sample still holds varying p8 values, but its declared kind is not alpha. The
    // reader has to drop it: 24 bits, no alpha flag, colours untouched.
    TiffLayout unspecified = rgb();
    unspecified.samplesPerPixel = 4;
    unspecified.extraSamples = {EXTRASAMPLE_UNSPECIFIED};
    cases.push_back({"RGB with an extra sample that is not alpha", unspecified, 24, TK_ORDER_BGR,
                     false, rgbOf});

    // Compares the high bytes only. The low bytes are covered by
    // SixteenBitSamplesKeepTheirPrecision, which reads the rows directly.
    cases.push_back({"RGB, 16 bits", rgb(16), 48, TK_ORDER_BGR, false, rgbOf});
    TiffLayout rgba16 = rgb(16);
    rgba16.samplesPerPixel = 4;
    rgba16.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    // Multiplying by 257 repeats the opacity in both bytes, so its 8-bit value is the same one
    // rgbaExpected uses.
    rgba16.sample = [](uint32_t x, uint32_t y, uint32_t s) {
        return s == 3 ? opacity(x, y) * 257 : p16(x, y, s);
    };
    cases.push_back({"RGBA, 16 bits", rgba16, 64, TK_ORDER_BGR, true, rgbaExpected});

    cases.push_back({"gray, 8 bits", gray(8, [](uint32_t x, uint32_t y) { return p8(x, y, 0); }), 8,
                     TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel(p8(x, y, 0)); }});
    cases.push_back({"gray, 16 bits", gray(16, [](uint32_t x, uint32_t y) { return p16(x, y, 0); }),
                     16, TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel(p8(x, y, 0)); }});
    // A 4-bit level spreads to 8 bits by 17, since 15 * 17 = 255; level 5 shows as 85.
    cases.push_back({"gray, 4 bits",
                     gray(4, [](uint32_t x, uint32_t y) { return (x + y * 5) & 15; }), 4,
                     TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel(((x + y * 5) & 15) * 17); }});
    // A 2-bit level spreads by 85, as 3 * 85 = 255. Level 2 shows as 170, which a 4-bit gray
    // bitmap holds exactly as level 10, so widening loses nothing.
    cases.push_back({"gray, 2 bits widened to 4",
                     gray(2, [](uint32_t x, uint32_t y) { return (x + y) & 3; }), 4, TK_ORDER_GRAY,
                     false, [](uint32_t x, uint32_t y) { return grayLevel(((x + y) & 3) * 85); }});
    cases.push_back({"gray, 1 bit", gray(1, [](uint32_t x, uint32_t y) { return (x / 3 + y) & 1; }),
                     1, TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel((x / 3 + y) & 1 ? 255 : 0); }});
    // The bits are those of the case before and the expected levels are swapped, so ignoring the
    // photometric tag would invert the whole picture.
    TiffLayout white = gray(1, [](uint32_t x, uint32_t y) { return (x / 3 + y) & 1; });
    white.photometric = PHOTOMETRIC_MINISWHITE;
    cases.push_back({"gray, 1 bit, 0 is white", white, 1, TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel((x / 3 + y) & 1 ? 0 : 255); }});
    TiffLayout white8 = gray(8, [](uint32_t x, uint32_t y) { return p8(x, y, 0); });
    white8.photometric = PHOTOMETRIC_MINISWHITE;
    cases.push_back({"gray, 8 bits, 0 is white", white8, 8, TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel(255 - p8(x, y, 0)); }});

    for (uint16_t bits : {1, 2, 4, 8})
        cases.push_back({"palette, " + std::to_string(bits) + " bits", palette(bits),
                         bits == 2 ? 4 : bits, TK_ORDER_BGR, false, paletteExpected(bits)});
    cases.push_back({"palette with 8-bit table values", palette(8, true), 8, TK_ORDER_BGR, false,
                     paletteExpected(8)});

    TiffLayout cmyk = rgb();
    cmyk.samplesPerPixel = 4;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    // Each ink darkens what black leaves. At the first pixel C, M, Y, K are 10, 80, 150, 220:
    // white is 35, and red becomes 245 * 35 / 255 = 33 after truncation. A tolerance of 1 allows
    // the reader to round instead.
    Expected cmykExpected = [](uint32_t x, uint32_t y) {
        const uint32_t white = 255 - p8(x, y, 3);
        return argb(255, (255 - p8(x, y, 0)) * white / 255, (255 - p8(x, y, 1)) * white / 255,
                    (255 - p8(x, y, 2)) * white / 255);
    };
    cases.push_back({"CMYK", cmyk, 24, TK_ORDER_BGR, false, cmykExpected, 1});
    TiffLayout cmyk16 = cmyk;
    cmyk16.bitsPerSample = 16;
    cmyk16.sample = [](uint32_t x, uint32_t y, uint32_t s) { return p8(x, y, s) * 257; };
    cases.push_back({"CMYK, 16 bits", cmyk16, 48, TK_ORDER_BGR, false, cmykExpected, 1});

    TiffLayout grayAlpha = gray(8, nullptr);
    grayAlpha.samplesPerPixel = 2;
    grayAlpha.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    grayAlpha.sample = [](uint32_t x, uint32_t y, uint32_t s) {
        return s == 1 ? opacity(x, y) : p8(x, y, 0);
    };
    cases.push_back(
        {"gray with alpha", grayAlpha, 32, TK_ORDER_BGR, true, [](uint32_t x, uint32_t y) {
             return (grayLevel(p8(x, y, 0)) & 0xFFFFFF) | opacity(x, y) << 24;
         }});

    TiffLayout tiled = rgb();
    // The 20 x 19 picture needs a 2 x 2 grid of tiles. The right-hand tiles hold 4 columns of
    // picture and the lower ones 3 rows; the rest is padding that must not reach the bitmap.
    tiled.width = 20, tiled.height = 19, tiled.tileWidth = 16, tiled.tileHeight = 16;
    tiled.compression = COMPRESSION_LZW;
    cases.push_back({"RGB in tiles, partial edge tiles", tiled, 24, TK_ORDER_BGR, false, rgbOf});
    TiffLayout tiledBits = gray(1, [](uint32_t x, uint32_t y) { return (x / 3 + y) & 1; });
    tiledBits.width = 40, tiledBits.height = 20, tiledBits.tileWidth = 16,
    tiledBits.tileHeight = 16;
    cases.push_back({"1-bit gray in tiles", tiledBits, 1, TK_ORDER_GRAY, false,
                     [](uint32_t x, uint32_t y) { return grayLevel((x / 3 + y) & 1 ? 255 : 0); }});
    TiffLayout tiled16 = rgba16;
    tiled16.width = 18, tiled16.height = 17, tiled16.tileWidth = 16, tiled16.tileHeight = 16;
    cases.push_back({"RGBA, 16 bits, in tiles", tiled16, 64, TK_ORDER_BGR, true, rgbaExpected});

    TiffLayout bottomUp = rgb();
    bottomUp.orientation = ORIENTATION_BOTLEFT;
    // The 2 is the index of the last row, so this holds only while the default layout has three
    // rows. The 4 in the mirrored case below is the last column in the same way.
    cases.push_back({"rows stored bottom first", bottomUp, 24, TK_ORDER_BGR, false,
                     [](uint32_t x, uint32_t y) { return rgbOf(x, 2 - y); }});
    TiffLayout mirrored = rgb();
    mirrored.orientation = ORIENTATION_TOPRIGHT;
    cases.push_back({"columns stored right first", mirrored, 24, TK_ORDER_BGR, false,
                     [](uint32_t x, uint32_t y) { return rgbOf(4 - x, y); }});

    TiffLayout planes = rgb();
    planes.planar = PLANARCONFIG_SEPARATE;
    cases.push_back({"separate colour planes", planes, 24, TK_ORDER_BGR, false, rgbOf});
    TiffLayout planesAlpha = rgba;
    planesAlpha.planar = PLANARCONFIG_SEPARATE;
    cases.push_back({"separate planes with straight alpha", planesAlpha, 32, TK_ORDER_BGR, true,
                     rgbaExpected, 2});

    // Floating-point samples become 8 bits: 0 to 1, or the range the file
    // declares, clamped.
    auto floating = [](uint16_t bits, uint16_t samples, uint16_t photometric) {
        TiffLayout s;
        s.width = 20, s.height = 5;
        s.bitsPerSample = bits, s.samplesPerPixel = samples;
        s.photometric = photometric;
        s.sampleFormat = SAMPLEFORMAT_IEEEFP;
        // Sixteenths from -0.25 to 1.1875: beyond both ends of 0..1, exact at every width.
        s.value = [](uint32_t x, uint32_t y, uint32_t c) {
            return double((x * 7 + y * 3 + c * 5) % 24) / 16.0 - 0.25;
        };
        return s;
    };
    // Has to follow the formula in `floating`, then scale, round and clamp. A sample of 0.5 gives
    // 127.5 and rounds away from zero to 128; -0.25 gives -64 and clamps to 0; 1.1875 gives 303
    // and clamps to 255. The bounds are long because lround returns long and std::clamp wants one
    // type.
    auto unit = [](uint32_t x, uint32_t y, uint32_t c) {
        return uint32_t(std::clamp(
            std::lround((double((x * 7 + y * 3 + c * 5) % 24) / 16.0 - 0.25) * 255.0), 0L, 255L));
    };
    Expected unitGray = [unit](uint32_t x, uint32_t y) { return grayLevel(unit(x, y, 0)); };
    Expected unitRgb = [unit](uint32_t x, uint32_t y) {
        return argb(255, unit(x, y, 0), unit(x, y, 1), unit(x, y, 2));
    };
    cases.push_back({"floating-point gray, 32 bits", floating(32, 1, PHOTOMETRIC_MINISBLACK), 8,
                     TK_ORDER_GRAY, false, unitGray});
    TiffLayout halfGray = floating(16, 1, PHOTOMETRIC_MINISBLACK);
    cases.push_back({"floating-point gray, 16 bits", halfGray, 8, TK_ORDER_GRAY, false, unitGray});
    TiffLayout whiteTiles = floating(32, 1, PHOTOMETRIC_MINISWHITE);
    whiteTiles.width = 20, whiteTiles.height = 19,
    whiteTiles.tileWidth = whiteTiles.tileHeight = 16;
    // The inversion comes after scaling and clamping: 0.5 becomes 128 and then 127, and a sample
    // below 0 ends as white.
    cases.push_back({"floating-point gray in tiles, 0 is white", whiteTiles, 8, TK_ORDER_GRAY,
                     false,
                     [unit](uint32_t x, uint32_t y) { return grayLevel(255 - unit(x, y, 0)); }});
    TiffLayout ranged = floating(64, 1, PHOTOMETRIC_MINISBLACK);
    ranged.compression = COMPRESSION_ADOBE_DEFLATE;
    ranged.predictor = PREDICTOR_FLOATINGPOINT;
    // Samples run from -125 to 150, past both ends of the declared range. A value of 5 maps to 105
    // / 200 * 255 = 133.9, so level 134; -125 clamps to 0 and 150 to 255.
    ranged.minSample = -100, ranged.maxSample = 100;
    ranged.value = [](uint32_t x, uint32_t y, uint32_t) { return double(x * 13 + y * 7) - 125; };
    cases.push_back({"floating-point gray, 64 bits, its own range, predictor 3", ranged, 8,
                     TK_ORDER_GRAY, false, [](uint32_t x, uint32_t y) {
                         const double v = (double(x * 13 + y * 7) - 125 + 100) / 200 * 255;
                         return grayLevel(uint32_t(std::clamp(std::lround(v), 0L, 255L)));
                     }});
    TiffLayout floatPlanes = floating(32, 3, PHOTOMETRIC_RGB);
    floatPlanes.planar = PLANARCONFIG_SEPARATE;
    floatPlanes.compression = COMPRESSION_LZW;
    floatPlanes.predictor = PREDICTOR_FLOATINGPOINT;
    cases.push_back({"floating-point RGB in planes, predictor 3", floatPlanes, 24, TK_ORDER_BGR,
                     false, unitRgb});
    TiffLayout floatTiledPlanes = floatPlanes;
    floatTiledPlanes.width = 18, floatTiledPlanes.height = 17;
    floatTiledPlanes.tileWidth = floatTiledPlanes.tileHeight = 16;
    cases.push_back(
        {"floating-point RGB in tiled planes", floatTiledPlanes, 24, TK_ORDER_BGR, false, unitRgb});
    TiffLayout differenced = floating(32, 3, PHOTOMETRIC_RGB);
    differenced.compression = COMPRESSION_ADOBE_DEFLATE;
    // This predictor takes differences of the samples' bit patterns as integers, so they must be
    // summed as integers before being read as floating-point numbers.
    differenced.predictor = PREDICTOR_HORIZONTAL;
    cases.push_back(
        {"floating-point RGB, predictor 2", differenced, 24, TK_ORDER_BGR, false, unitRgb});
    TiffLayout halfRgba = floating(16, 4, PHOTOMETRIC_RGB);
    halfRgba.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    // Alpha alternates between 0.5 and 0.75, which scale to 128 and 191. It is never 0, so
    // expectPixels compares the colour of every pixel.
    halfRgba.value = [](uint32_t x, uint32_t y, uint32_t c) {
        return c == 3 ? 0.5 + double(x % 2) / 4
                      : double((x * 7 + y * 3 + c * 5) % 24) / 16.0 - 0.25;
    };
    cases.push_back({"floating-point RGBA, 16 bits", halfRgba, 32, TK_ORDER_BGR, true,
                     [unit](uint32_t x, uint32_t y) {
                         return argb(x % 2 ? 191 : 128, unit(x, y, 0), unit(x, y, 1),
                                     unit(x, y, 2));
                     }});

    TiffLayout bigEndian = rgb(16);
    // The mode letter makes libtiff write big-endian. With 16-bit samples the pixel data itself
    // needs swapping on a little-endian machine, not just the tags.
    bigEndian.mode = "wb";
    cases.push_back({"big-endian, 16 bits", bigEndian, 48, TK_ORDER_BGR, false, rgbOf});
    TiffLayout bigTiff = rgb();
    bigTiff.mode = "w8";
    cases.push_back({"BigTIFF", bigTiff, 24, TK_ORDER_BGR, false, rgbOf});
    return cases;
}

// Walks the bitmap's own width and height, so the size is not compared here. The first mismatch
// ends this function but not its caller, which goes on unless it checks for fatal failures.
void expectPixels(const struct_TK_Bitmap &bitmap, const Expected &expected, int tolerance,
                  bool compareAlpha) {
    for (int32_t y = 0; y < bitmap.Height; ++y)
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            uint32_t got = 0;
            ASSERT_TRUE(tk_get_pixel(&bitmap, x, y, &got));
            const uint32_t want = expected(uint32_t(x), uint32_t(y));
            // Shifts 0, 8, 16 and 24 are blue, green, red and alpha of 0xAARRGGBB, whatever
            // channel order the bitmap itself has.
            for (int shift : {0, 8, 16, 24}) {
                if (shift == 24 && !compareAlpha) continue;
                const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
                // With no alpha left, the colour does not matter.
                if (compareAlpha && (want >> 24) == 0 && shift < 24) continue;
                ASSERT_LE(std::abs(g - w), tolerance)
                    << "at " << x << "," << y << " byte " << shift / 8 << ": got " << std::hex
                    << got << " want " << want;
            }
        }
}

TEST(TiffCodec, LayoutsLoadAtTheirOwnDepth) {
    for (const TiffCase &c : validCases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = buildTiff(c.layout);
        ASSERT_FALSE(file.empty());
        tk::ImageInfo info;
        // The information is read without decoding the picture, and the load below must agree with
        // it on depth, order and flags.
        ASSERT_EQ(tk::kTiffCodec.readInfo(inMemory(file), {}, &info), TK_SUCCESS);
        EXPECT_EQ(info.format, TK_FMT_TIFF);
        EXPECT_EQ(info.width, int32_t(c.layout.width));
        EXPECT_EQ(info.height, int32_t(c.layout.height));
        EXPECT_EQ(info.bitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(info.order, c.order);
        EXPECT_EQ((info.flags & TK_INFO_ALPHA) != 0, c.alpha);

        Bitmap bitmap;
        tk::ImageInfo loaded;
        ASSERT_EQ(loadTiff(file, bitmap, &loaded), TK_SUCCESS);
        EXPECT_EQ(bitmap->BitsPerPixel, c.bitsPerPixel);
        EXPECT_EQ(bitmap->Order, c.order);
        EXPECT_EQ(loaded.flags, info.flags);
        expectPixels(bitmap.handle, c.expected, c.tolerance, c.alpha);
    }
}

TEST(TiffCodec, SixteenBitSamplesKeepTheirPrecision) {
    struct Case {
        std::string name;
        TiffLayout layout;
        int channels;  // in the bitmap
    };
    TiffLayout rgba16 = rgb(16);
    // `sample` stays p16 here, unlike the RGBA case of validCases, so alpha too has a low byte of
    // its own and its precision is tested along with the colours.
    rgba16.samplesPerPixel = 4;
    rgba16.extraSamples = {EXTRASAMPLE_UNASSALPHA};
    const Case cases[] = {
        {"RGB", rgb(16), 3},
        {"RGBA", rgba16, 4},
        {"gray", gray(16, [](uint32_t x, uint32_t y) { return p16(x, y, 0); }), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        tk::ImageInfo info;
        ASSERT_EQ(loadTiff(buildTiff(c.layout), bitmap, &info), TK_SUCCESS);
        for (uint32_t y = 0; y < c.layout.height; ++y) {
            // The rows are read directly as 16-bit values in the machine's byte order, because
            // tk_get_pixel gives 8 bits per channel and would hide a lost low byte.
            const auto *row = reinterpret_cast<const uint16_t *>(bitmap.row(int32_t(y)));
            for (uint32_t x = 0; x < c.layout.width; ++x)
                for (int ch = 0; ch < c.channels; ++ch) {
                    // Colour comes blue first; alpha stays last.
                    const uint32_t sample = c.channels == 1 || ch == 3 ? uint32_t(ch) : 2 - ch;
                    // For RGB at x = 1, y = 0, channel 0 is blue, sample 2: 200 * 256 + 15 =
                    // 51215. A trip through 8 bits would give 200 * 257 = 51400 and fail.
                    ASSERT_EQ(row[x * c.channels + ch], p16(x, y, sample))
                        << "at " << x << "," << y << " channel " << ch;
                }
        }
    }
}

TEST(TiffCodec, ColourOrderFollowsTheRequest) {
    TiffLayout planes = rgb();
    planes.planar = PLANARCONFIG_SEPARATE;  // the general road too
    for (const TiffLayout &layout : {rgb(), rgb(16), planes})
        for (int32_t order : {TK_ORDER_RGB, TK_ORDER_BGR}) {
            Bitmap bitmap;
            // A fatal failure inside a helper leaves only the helper; this wrapper makes it end
            // the test as well, before pixels of a failed load are compared.
            ASSERT_NO_FATAL_FAILURE(
                tktest::loadInOrder(tk::kTiffCodec, buildTiff(layout), order, bitmap));
            expectPixels(bitmap.handle, rgbOf, 0, false);
        }
}

TEST(TiffCodec, PagesResolutionAndCompressionAreDescribed) {
    TiffLayout layout = rgb();
    layout.pages = 3;
    layout.compression = COMPRESSION_LZW;
    // Resolutions are reported per inch: 118.11 * 2.54 is 299.9994 and 47.25 * 2.54 is 120.015,
    // hence the whole numbers 300 and 120 below.
    layout.xResolution = 118.11f, layout.yResolution = 47.25f;
    layout.resolutionUnit = RESUNIT_CENTIMETER;
    const Bytes file = buildTiff(layout);
    const tk::DecodeRequest counting = tktest::countingFrames();
    tk::ImageInfo info;
    ASSERT_EQ(tk::kTiffCodec.readInfo(inMemory(file), counting, &info), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 3);
    EXPECT_EQ(info.xResolution, 300);
    EXPECT_EQ(info.yResolution, 120);
    EXPECT_STREQ(info.compression, "LZW");
    // The same `info` still holds 3 from the call before, so this also shows that the count is
    // written afresh. Without a request to count, a file of three pages reports 1.
    ASSERT_EQ(tk::kTiffCodec.readInfo(inMemory(file), {}, &info), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 1);

    layout.pages = 1;
    layout.xResolution = layout.yResolution = 72;
    layout.resolutionUnit = RESUNIT_INCH;
    Bitmap bitmap;
    ASSERT_EQ(loadTiff(buildTiff(layout), bitmap, &info, counting), TK_SUCCESS);
    EXPECT_EQ(info.frameCount, 1);
    EXPECT_EQ(info.xResolution, 72);
}

TEST(TiffCodec, FilesOfAnotherWriter) {
    struct Case {
        const char *file;
        tktest::Facts facts;  // width, height, depth, pages, alpha
        int32_t x, y;
        uint32_t argb;  // alpha compared only with alpha
    };
    const Case cases[] = {
        {"tiff/valid/rgb_lzw.tif", {8, 4, 24, 1, false}, 6, 1, 0xFF0000FF},
        {"tiff/valid/gray16_zip.tif", {8, 8, 16, 1, false}, 0, 0, 0xFF000000},
        {"tiff/valid/cmyk.tif", {4, 4, 24, 1, false}, 1, 1, 0xFFFF0000},
        {"tiff/valid/pages3.tif", {4, 4, 48, 3, false}, 0, 0, 0xFFFF0000},
        {"tiff/valid/tiled_alpha.tif", {40, 20, 32, 1, true}, 39, 19, 0x800000FF},
        {"tiff/valid/fax_g4.tif", {16, 4, 1, 1, false}, 3, 0, 0xFF000000},
        // Old-style JPEG, YCbCr stored subsampled in tiles (make_ojpeg_tiff.py).
        {"tiff/valid/ojpeg_tiled_ycbcr22.tif", {32, 32, 24, 1, false}, 30, 30, 0xFF0000FF},
        {"tiff/valid/ojpeg_tiled_ycbcr21.tif", {32, 32, 24, 1, false}, 2, 29, 0xFFFF0000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        tk::ImageInfo info;
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(
            tktest::loadFixtureCountingFrames(tk::kTiffCodec, c.file, bitmap, &info, c.facts));
        uint32_t got = 0;
        ASSERT_TRUE(tk_get_pixel(bitmap.get(), c.x, c.y, &got));
        // Without alpha the mask clears the top byte on both sides, so the round for shift 24
        // compares 0 with 0.
        const uint32_t mask = c.facts.alpha ? 0xFFFFFFFF : 0xFFFFFF;
        for (int shift : {0, 8, 16, 24})
            EXPECT_LE(
                std::abs(int((got & mask) >> shift & 0xFF) - int((c.argb & mask) >> shift & 0xFF)),
                2)
                << std::hex << got;
    }
}

TEST(TiffCodec, MalformedAndTruncatedFilesGiveErrorsSilently) {
    tktest::HandLaidTiff laid;
    laid.pixels.assign(10 * 8, 0x40);
    const Bytes directoryFirst = tktest::layOut(laid);
    // Each change is applied to a copy of `laid`, so the malformed variants do not build on one
    // another.
    auto laidOut = [&laid](auto change) {
        tktest::HandLaidTiff layout = laid;
        change(layout);
        return tktest::layOut(layout);
    };
    // With the directory behind the pixels, losing the second half loses the directory, so even
    // the information read is incomplete. In directoryFirst a cut near the end costs only pixels.
    const Bytes written = buildTiff(rgb());  // directory after the pixels

    TiffLayout twelve = rgb();
    twelve.bitsPerSample = 12;
    Bytes unknownCompression = directoryFirst;
    // The offset skips the 8-byte header, the 2-byte entry count, three entries of 12 bytes and 8
    // bytes into the fourth, reaching its value at byte 54. The value is little-endian, so its low
    // byte is written first.
    unknownCompression[8 + 2 + 3 * 12 + 8] = 0x39;  // compression 0x3039 = 12345
    unknownCompression[8 + 2 + 3 * 12 + 9] = 0x30;
    // Separate planes (libtiff's general reader) whose coded data ends early.
    TiffLayout planes = rgb();
    planes.planar = PLANARCONFIG_SEPARATE, planes.compression = COMPRESSION_LZW;
    planes.width = planes.height = planes.rowsPerStrip = 32;
    Bytes planesCut = buildTiff(planes);
    // Only the recorded strip length shrinks; the file keeps its size. That is why the load
    // reports a corrupt file and not an incomplete one.
    tktest::patchTiffTag(planesCut, TIFFTAG_STRIPBYTECOUNTS, [](uint32_t n) { return n / 3; });
    Bytes zeroWidth = directoryFirst;
    // Byte 18 is the low byte of the first entry's value, the width. Clearing it is enough because
    // a width of 10 has no higher bytes set.
    zeroWidth[8 + 2 + 8] = 0;

    const tktest::StatusCase cases[] = {
        {"empty", {}, TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"not a TIFF", {'I', 'I', 41, 0, 8, 0, 0, 0}, TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"signature only", prefix(written, 4), TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"directory beyond the end", laidOut([](auto &s) { s.directoryAt = 5000; }),
         TK_ERR_INCOMPLETE, TK_ERR_INCOMPLETE},
        {"no directory", laidOut([](auto &s) { s.directoryAt = 0; }), TK_ERR_FILE_CORRUPT,
         TK_ERR_FILE_CORRUPT},
        {"cut inside the directory", prefix(directoryFirst, 40), TK_ERR_INCOMPLETE,
         TK_ERR_INCOMPLETE},
        {"cut inside the strip tables", prefix(directoryFirst, 130), TK_ERR_INCOMPLETE,
         TK_ERR_INCOMPLETE},
        {"cut inside the pixels", prefix(directoryFirst, directoryFirst.size() - 30), TK_SUCCESS,
         TK_ERR_INCOMPLETE},
        {"written file cut in half", prefix(written, written.size() / 2), TK_ERR_INCOMPLETE,
         TK_ERR_INCOMPLETE},
        {"unknown compression", unknownCompression, TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"no width", zeroWidth, TK_ERR_FILE_CORRUPT, TK_ERR_FILE_CORRUPT},
        {"planes whose coded data ends early", planesCut, TK_SUCCESS, TK_ERR_FILE_CORRUPT},
        {"12-bit samples", buildTiff(twelve), TK_ERR_FILE_FORMAT, TK_ERR_FILE_FORMAT},
        {"wider than the limits", laidOut([](auto &s) { s.width = 70000, s.pixels = {}; }),
         TK_SUCCESS, TK_ERR_NO_MEMORY},
        {"more pixels than the limits",
         laidOut([](auto &s) { s.width = s.height = s.rowsPerStrip = 60000, s.pixels = {}; }),
         TK_SUCCESS, TK_ERR_NO_MEMORY},
        // Each row would take a buffer of 72 MB.
        {"absurd sample count", laidOut([](auto &s) {
             // A single row keeps the height small, so it is the sample count that makes the row
             // too big: 65535 * 1100 is about 72 million bytes. The pixels are left out to keep
             // the test file tiny.
             s.width = 65535, s.height = s.rowsPerStrip = 1, s.samplesPerPixel = 1100,
             s.pixels = {};
         }),
         TK_SUCCESS, TK_ERR_NO_MEMORY},
    };
    // The capture spans all the cases, since libtiff's default handlers print warnings and errors
    // to stderr. It must be closed by GetCapturedStderr before another capture begins.
    testing::internal::CaptureStderr();
    for (const tktest::StatusCase &c : cases) tktest::expectStatuses(tk::kTiffCodec, c);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(TiffCodec, TruncatedFileKeepsTheRowsDecoded) {
    tktest::HandLaidTiff laid;  // 10 x 8, strips of 2 rows
    for (size_t i = 0; i < 10 * 8; ++i)
        laid.pixels.push_back(uint8_t(i / 10 * 20 + 10));  // row y: 20y + 10
    const Bytes file = tktest::layOut(laid);
    Bitmap bitmap;
    tk::ImageInfo info;
    // The 20 bytes cut off are exactly the last strip, rows 6 and 7. The load reports the loss yet
    // leaves the bitmap in place: row 5 still shows 5 * 20 + 10 = 110, or 0x6E, and row 7 stays 0.
    ASSERT_EQ(loadTiff(prefix(file, file.size() - 20), bitmap, &info), TK_ERR_INCOMPLETE);
    ASSERT_TRUE(tk_has_bitmap(bitmap.get()));
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 3, 0), 0x0A0A0Au);
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 3, 5), 0x6E6E6Eu);
    EXPECT_EQ(tktest::rgbAt(bitmap.handle, 3, 7), 0u);  // in the missing strip
}

TEST(TiffCodec, PackedTilesOfAnyWidthKeepTheirPixels) {
    // libtiff reads tiles whose width is no multiple of 16, as some writers
    // make them; their columns start inside a byte of the bitmap row.
    struct Case {
        uint16_t bits;
        uint32_t tileWidth;
    };
    // The second tile starts at bit 12 for the 12-wide 1-bit tiles and for the 3-wide 4-bit ones,
    // at bit 4 or 20 for the others: always the middle of a byte. Copying whole bytes would
    // overwrite the last pixels of the tile before.
    for (const Case c : {Case{1, 12}, Case{1, 4}, Case{1, 20}, Case{4, 3}, Case{4, 5}}) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit tiles " + std::to_string(c.tileWidth) +
                     " wide");
        tktest::HandLaidTiles laid;
        laid.bitsPerSample = c.bits;
        laid.tileWidth = c.tileWidth;
        const uint32_t top = (1u << c.bits) - 1;
        // The x / 3 term breaks the even alternation that x * 5 alone gives at 1 bit, so columns
        // shifted by two pixels would not match by chance.
        laid.sample = [top](uint32_t x, uint32_t y) { return (x * 5 + y * 3 + x / 3) % (top + 1); };
        Bitmap bitmap;
        tk::ImageInfo info;
        ASSERT_EQ(loadTiff(tktest::layOutTiles(laid), bitmap, &info), TK_SUCCESS);
        EXPECT_EQ(bitmap->BitsPerPixel, c.bits);
        // Dividing by `top` is exact, since 255 is a multiple of both 1 and 15: a 4-bit 7 becomes
        // 119. That allows a tolerance of 0.
        expectPixels(
            bitmap.handle,
            [&](uint32_t x, uint32_t y) { return grayLevel(laid.sample(x, y) * 255 / top); }, 0,
            false);
    }
}

TEST(TiffCodec, FaxPagesWhoseCodesEndEarlyKeepTheRowsDecoded) {
    // Draws cells 4 pixels wide and 2 rows high. Every row has both inks, so a row that comes out
    // all white was clearly not decoded.
    auto ink = [](uint32_t x, uint32_t y) { return ((x / 4 + y / 2) & 1) ? 1u : 0u; };
    for (uint16_t compression : {COMPRESSION_CCITTFAX3, COMPRESSION_CCITTFAX4}) {
        SCOPED_TRACE(compression == COMPRESSION_CCITTFAX3 ? "group 3" : "group 4");
        TiffLayout page = gray(1, ink);
        // The whole page is one strip, so halving that strip's byte count cuts the page's codes
        // and leaves no later strip to decode normally.
        page.width = 64, page.height = page.rowsPerStrip = 32;
        page.photometric = PHOTOMETRIC_MINISWHITE;
        page.compression = compression;
        const Bytes whole = buildTiff(page);
        Expected shown = [ink](uint32_t x, uint32_t y) { return grayLevel(ink(x, y) ? 0 : 255); };
        Bitmap complete;
        tk::ImageInfo info;
        ASSERT_EQ(loadTiff(whole, complete, &info), TK_SUCCESS);
        // The uncut page is compared first, so a difference found in the cut one comes from the
        // missing codes and not from the fax decoding itself.
        expectPixels(complete.handle, shown, 0, false);

        // The strip's codes stop halfway, inside a file that is complete:
        // libtiff decodes the rows before and complains; the rest is white.
        Bytes cut = whole;
        ASSERT_TRUE(tktest::patchTiffTag(cut, TIFFTAG_STRIPBYTECOUNTS,
                                         [](uint32_t count) { return count / 2; }));
        Bitmap partial;
        testing::internal::CaptureStderr();
        ASSERT_EQ(loadTiff(cut, partial, &info), TK_SUCCESS);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                // Where half the codes end depends on how each group packs its rows. Rows 0 to 7
                // must therefore be right and rows 24 to 31 white, while the rows between are left
                // unchecked.
                if (y < 8) {
                    ASSERT_EQ(tktest::rgbAt(partial.handle, x, y), shown(x, y) & 0xFFFFFF);
                }
                if (y >= 24) {
                    ASSERT_EQ(tktest::rgbAt(partial.handle, x, y), 0xFFFFFFu);
                }
            }
    }
}

}  // namespace
