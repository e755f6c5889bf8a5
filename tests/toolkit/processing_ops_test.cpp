// Processing module: tone scales, channel mixes, smoothing, anti-aliasing
// and red-eye removal at the depths they take, and their refusals; the
// display module's region from a rectangle that red-eye removal works in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "kernel/pixel_convert.h"
#include "processing/processing_operations.h"
#include "toolkit.h"
#include "toolkit_test_util.h"

namespace {

using tktest::Bitmap;
using tktest::rgb;
using tktest::rgbAt;

// Runs each image operation on small pictures whose results can be worked out by hand, and repeats
// most of the checks over several pixel layouts. A test paints a 24-bit source picture, makeShaped
// turns it into the layout under test, the operation changes that bitmap in place, and the pixels
// are read back as 0x00RRGGBB for comparison within a tolerance. Because the operations overwrite
// their input, each layout and case starts from a newly made bitmap. The refusal tests pair a bad
// argument or handle with its error code, and several also check that the pixels or the region
// stayed as they were.
struct Shape {
    const char *name;
    int32_t bitsPerPixel;
    int32_t order;
    int32_t view;
};

// Shapes of colour or gray pictures that hold every 8-bit gray level: 16-bit
// colour holds 5 bits a channel, so its values are compared more loosely.
const Shape kToneShapes[] = {
    {"24-bit", 24, TK_ORDER_BGR, TK_BOTTOM_LEFT},
    {"32-bit RGB", 32, TK_ORDER_RGB, TK_TOP_LEFT},
    {"48-bit", 48, TK_ORDER_BGR, TK_TOP_LEFT},
    {"64-bit", 64, TK_ORDER_RGB, TK_BOTTOM_LEFT},
    {"16-bit", 16, TK_ORDER_BGR, TK_TOP_LEFT},
    {"16-bit gray", 16, TK_ORDER_GRAY, TK_TOP_LEFT},
    {"8-bit gray", 8, TK_ORDER_GRAY, TK_BOTTOM_LEFT},
    {"8-bit palette", 8, TK_ORDER_BGR, TK_TOP_LEFT},
};

// Neighbouring levels of a 5-bit channel lie about 255 / 31 = 8.2 apart, so 16-bit colour is
// allowed an error of 8. Other layouts get 1, which covers a difference in rounding. The order has
// to be tested as well as the depth, since 16-bit gray keeps full precision and must meet the
// strict limit.
int toleranceOf(const Shape &shape) {
    return shape.bitsPerPixel == 16 && shape.order != TK_ORDER_GRAY ? 8 : 1;
}

// `source`, a 24-bit picture, in the shape. Palette pictures take the
// source's own colours (an exact palette when there are few enough).
void makeShaped(Bitmap &bitmap, const struct_TK_Bitmap *source, const Shape &shape) {
    // Palette layouts go through convertBitmap, which makes the destination and its palette from
    // the source. Shape::view is not used on this path, so the view given in a palette row of a
    // table has no effect.
    if (shape.bitsPerPixel <= 8 && shape.order != TK_ORDER_GRAY) {
        ASSERT_EQ(tk::convertBitmap(bitmap.get(), source, shape.bitsPerPixel, shape.order),
                  TK_SUCCESS);
        return;
    }
    // A fatal assertion returns from the function it stands in and no further. Helpers that assert
    // are therefore wrapped at each call, so that the caller stops too instead of working on a
    // bitmap that was not made.
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), source->Width, source->Height,
                                               shape.bitsPerPixel, shape.order, shape.view));
    // The destination's size, depth, order and view are fixed before the copy, so the copy has to
    // convert into them. The cast is needed because bitmapCopy takes its source as a non-const
    // pointer.
    ASSERT_EQ(tk::bitmapCopy(bitmap.get(), const_cast<struct_TK_Bitmap *>(source)), TK_SUCCESS);
}

// A 24-bit picture whose pixel (x, y) is colorAt(x, y) (0x00RRGGBB).
void makeColors(Bitmap &bitmap, int32_t width, int32_t height,
                const std::function<uint32_t(int32_t, int32_t)> &colorAt) {
    // The fixed BGR order and top-left view are what the loop below relies on: row y is line y
    // from the top, and each pixel is stored blue, green, red.
    ASSERT_NO_FATAL_FAILURE(
        tktest::makeBitmap(bitmap.get(), width, height, 24, TK_ORDER_BGR, TK_TOP_LEFT));
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = bitmap.row(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = colorAt(x, y);
            // The lowest byte of 0x00RRGGBB is blue, which comes first in BGR. For 0xC82832 the
            // row receives 0x32, 0x28, 0xC8.
            row[x * 3 + 0] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
        }
    }
}

// Returns int rather than an unsigned type so that expectNear can subtract two channels and get a
// negative difference for std::abs.
int channel(uint32_t color, int shift) { return int((color >> shift) & 0xFF); }

// Compares blue, green and red at shifts 0, 8 and 16 and ignores the top byte. The checks are
// non-fatal, so one call can report several channels and the test goes on to later pixels. The
// coordinates are streamed before std::hex, which keeps them decimal while the colours print in
// hexadecimal.
void expectNear(uint32_t actual, uint32_t expected, int tolerance, const char *what, int32_t x,
                int32_t y) {
    for (int shift = 0; shift <= 16; shift += 8)
        EXPECT_LE(std::abs(channel(actual, shift) - channel(expected, shift)), tolerance)
            << what << " at " << x << "," << y << ": " << std::hex << actual << " wanted "
            << expected;
}

// An operation paired with the formula it should follow. The formula may leave 0..255, as
// brightness +200 does for 230 with 281; the test clamps and rounds the result, so the formulas
// need not.
struct ToneCase {
    const char *name;
    std::function<int(struct_TK_Bitmap *)> apply;
    std::function<double(double)> level;  // the new gray level of a gray level
};

// Amounts are thousandths of the full scale. Brightness 200 adds 200 * 255 / 1000 = 51 levels, and
// contrast 500 stretches distances from the middle, 127.5, by 1.5: level 200 becomes 236.25, while
// level 0 becomes -63.75 and is clamped to 0. Contrast -1000 shrinks every distance to nothing,
// which leaves 127.5.
const ToneCase kToneCases[] = {
    {"brightness +200", [](struct_TK_Bitmap *b) { return tk::brightness(b, 200); },
     [](double v) { return v + 51; }},
    {"brightness -200", [](struct_TK_Bitmap *b) { return tk::brightness(b, -200); },
     [](double v) { return v - 51; }},
    {"brightness +1000", [](struct_TK_Bitmap *b) { return tk::brightness(b, 1000); },
     [](double) { return 255.0; }},
    {"contrast +500", [](struct_TK_Bitmap *b) { return tk::contrast(b, 500); },
     [](double v) { return (v - 127.5) * 1.5 + 127.5; }},
    {"contrast -500", [](struct_TK_Bitmap *b) { return tk::contrast(b, -500); },
     [](double v) { return (v - 127.5) * 0.5 + 127.5; }},
    {"contrast -1000", [](struct_TK_Bitmap *b) { return tk::contrast(b, -1000); },
     [](double) { return 127.5; }},
};

TEST(Tone, BrightnessAndContrastMoveAGrayRampAsTheirScalesSay) {
    Bitmap ramp;
    // Column x holds gray level x, since multiplying by 0x010101 copies the level into all three
    // channels: 0x80 gives 0x808080. The 256 columns cover every level and are also as many
    // colours as an 8-bit palette can hold.
    ASSERT_NO_FATAL_FAILURE(
        makeColors(ramp, 256, 2, [](int32_t x, int32_t) { return uint32_t(x) * 0x010101u; }));
    for (const Shape &shape : kToneShapes) {
        for (const ToneCase &tone : kToneCases) {
            SCOPED_TRACE(std::string(shape.name) + ", " + tone.name);
            Bitmap bitmap;
            ASSERT_NO_FATAL_FAILURE(makeShaped(bitmap, ramp.get(), shape));
            uint32_t before[256];
            // The starting levels are read from the shaped bitmap, not taken from x, because
            // 16-bit colour has already rounded them. Otherwise the conversion's error would be
            // added to that of the operation.
            for (int32_t x = 0; x < 256; ++x) before[x] = rgbAt(bitmap.handle, x, 1);
            ASSERT_EQ(tone.apply(bitmap.get()), TK_SUCCESS);
            EXPECT_EQ(bitmap->BitsPerPixel, shape.bitsPerPixel);
            for (int32_t x = 0; x < 256; ++x) {
                const double wanted = std::clamp(tone.level(double(before[x] & 0xFF)), 0.0, 255.0);
                // lround takes halves away from zero, so the 127.5 of contrast -1000 becomes 128.
                // The tolerance of at least 1 also accepts an operation that settles on 127.
                const int level = int(std::lround(wanted));
                expectNear(rgbAt(bitmap.handle, x, 1), uint32_t(level) * 0x010101u,
                           toleranceOf(shape), tone.name, x, 1);
            }
        }
    }
}

TEST(Tone, AmountsOutsideTheScaleAreRefusedAndAlphaIsKept) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(tktest::makeBitmap(bitmap.get(), 4, 1, 32, TK_ORDER_BGR, TK_TOP_LEFT));
    // The fourth byte of each pixel is its alpha, with both extremes, 0 and 255, and two values
    // between. All four differ, so an operation that overwrote or mixed them would show.
    const uint8_t pixels[16] = {10, 20, 30, 0, 40, 50, 60, 77, 70, 80, 90, 200, 1, 2, 3, 255};
    std::memcpy(bitmap.row(0), pixels, sizeof(pixels));
    // 1001 and -1001 are the first amounts past the ends of the scale. INT32_MIN has no positive
    // counterpart in 32 bits, so a range check that negates the amount first would overflow on it.
    for (int32_t amount : {1001, -1001, 5000, INT32_MIN}) {
        EXPECT_EQ(tk::brightness(bitmap.get(), amount), TK_ERR_INVALID_PARAM);
        EXPECT_EQ(tk::contrast(bitmap.get(), amount), TK_ERR_INVALID_PARAM);
    }
    // Compares all 16 bytes, alpha included, after the whole run of refusals: a refused call must
    // not have changed the picture before it returned its error.
    EXPECT_EQ(std::memcmp(bitmap.row(0), pixels, sizeof(pixels)), 0);
    ASSERT_EQ(tk::brightness(bitmap.get(), 1000), TK_SUCCESS);
    for (int32_t x = 0; x < 4; ++x) {
        uint32_t argb = 0;
        ASSERT_TRUE(tk_get_pixel(bitmap.get(), x, 0, &argb));
        // Full brightness turns every colour white whatever it was, so just the alpha still tells
        // the pixels apart. The second pixel, with alpha 77, must read 0x4DFFFFFF.
        EXPECT_EQ(argb, (uint32_t(pixels[x * 4 + 3]) << 24) | 0xFFFFFFu);
    }
}

// Describes one new channel: percentages of the old red, green and blue plus a constant in levels.
// For (200, 100, 50), mix(50, 50, 0, -20) gives 100 + 50 - 20 = 130. The leading 20 is the
// record's size, which channelMix checks.
struct_TK_ChannelMix mix(int32_t red, int32_t green, int32_t blue, int32_t constant) {
    return struct_TK_ChannelMix{20, red, green, blue, constant};
}

// The swap case shows that all three results must come from the old pixel. If the new red were
// stored first, green would read 100 back instead of 200. In the clamping case the first pixel
// gives 400, -90 and 130, stored as 255, 0 and 130; the second gives 20, -10 and -5, stored as 20,
// 0 and 0.
TEST(ChannelMix, RecordsMakeTheNewChannels) {
    struct Case {
        const char *name;
        struct_TK_ChannelMix red, green, blue;
        uint32_t first, second;  // the results for (200, 100, 50) and (10, 20, 30)
    } cases[] = {
        {"keep half the red", mix(50, 0, 0, 0), mix(0, 0, 0, 0), mix(0, 0, 0, 0), rgb(100, 0, 0),
         rgb(5, 0, 0)},
        {"constants only", mix(0, 0, 0, 40), mix(0, 0, 0, 40), mix(0, 0, 0, 40), rgb(40, 40, 40),
         rgb(40, 40, 40)},
        {"identity", mix(100, 0, 0, 0), mix(0, 100, 0, 0), mix(0, 0, 100, 0), rgb(200, 100, 50),
         rgb(10, 20, 30)},
        {"red and green swapped", mix(0, 100, 0, 0), mix(100, 0, 0, 0), mix(0, 0, 100, 0),
         rgb(100, 200, 50), rgb(20, 10, 30)},
        {"clamped both ways", mix(200, 0, 0, 0), mix(0, -100, 0, 10), mix(50, 50, 0, -20),
         rgb(255, 0, 130), rgb(20, 0, 0)},
    };
    Bitmap source;
    ASSERT_NO_FATAL_FAILURE(makeColors(source, 2, 1, [](int32_t x, int32_t) {
        return x == 0 ? rgb(200, 100, 50) : rgb(10, 20, 30);
    }));
    const Shape shapes[] = {{"24-bit", 24, TK_ORDER_BGR, TK_BOTTOM_LEFT},
                            {"48-bit", 48, TK_ORDER_RGB, TK_TOP_LEFT},
                            {"4-bit palette", 4, TK_ORDER_BGR, TK_TOP_LEFT}};
    for (const Shape &shape : shapes)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(shape.name) + ", " + c.name);
            Bitmap bitmap;
            ASSERT_NO_FATAL_FAILURE(makeShaped(bitmap, source.get(), shape));
            ASSERT_EQ(tk::channelMix(bitmap.get(), &c.red, &c.green, &c.blue), TK_SUCCESS);
            expectNear(rgbAt(bitmap.handle, 0, 0), c.first, 1, c.name, 0, 0);
            expectNear(rgbAt(bitmap.handle, 1, 0), c.second, 1, c.name, 1, 0);
        }
}

// The bad record is tried in the last and the first position, so checking one record is not
// enough. A missing record gives a different error from one of the wrong size. The final pixel
// check shows that the refused calls left the pattern alone.
TEST(ChannelMix, RecordsOfAnotherSizeAreRefused) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 3, 3));
    const struct_TK_ChannelMix good = mix(100, 0, 0, 0);
    struct_TK_ChannelMix bad = good;
    bad.uStructSize = 16;
    EXPECT_EQ(tk::channelMix(bitmap.get(), &good, &good, &bad), TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(tk::channelMix(bitmap.get(), &bad, &good, &good), TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(tk::channelMix(bitmap.get(), &good, nullptr, &good), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(rgbAt(bitmap.handle, 2, 2), tktest::patternRgb(2, 2));
}

// 5 x 5 black with a white top-left pixel.
void makeCornerDot(Bitmap &bitmap) {
    ASSERT_NO_FATAL_FAILURE(makeColors(
        bitmap, 5, 5, [](int32_t x, int32_t y) { return x == 0 && y == 0 ? 0xFFFFFFu : 0u; }));
}

// The value 2 stands for a 3 x 3 square. Near a border the sum is divided by the number of pixels
// actually inside the picture, not by 9; dividing by 9 would give 28 at the corner instead of 64.
// Pixel (2, 2) reaches columns and rows 1 to 3, just short of the white dot, and stays black.
TEST(Smoothing, EachPixelIsTheAverageOfItsSquareInsideThePicture) {
    struct Expected {
        int32_t x, y;
        int level;
    } expected[] = {
        {0, 0, 64},  // 2 x 2 pixels at the corner: 255 / 4
        {1, 0, 43},  // 3 x 2 at the edge: 255 / 6
        {1, 1, 28},  // the whole 3 x 3 square: 255 / 9
        {2, 2, 0},  {4, 4, 0},
    };
    Bitmap dot;
    ASSERT_NO_FATAL_FAILURE(makeCornerDot(dot));
    const Shape shapes[] = {
        {"24-bit", 24, TK_ORDER_BGR, TK_BOTTOM_LEFT},
        {"32-bit", 32, TK_ORDER_RGB, TK_TOP_LEFT},
        {"64-bit", 64, TK_ORDER_BGR, TK_TOP_LEFT},
        {"16-bit gray", 16, TK_ORDER_GRAY, TK_TOP_LEFT},
        {"8-bit gray", 8, TK_ORDER_GRAY, TK_TOP_LEFT},
        {"8-bit palette", 8, TK_ORDER_BGR, TK_TOP_LEFT},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(makeShaped(bitmap, dot.get(), shape));
        ASSERT_EQ(tk::smoothing(bitmap.get(), 2), TK_SUCCESS);
        EXPECT_EQ(bitmap->BitsPerPixel, shape.bitsPerPixel);
        EXPECT_EQ(bitmap->Width, 5);
        for (const Expected &e : expected)
            expectNear(rgbAt(bitmap.handle, e.x, e.y), uint32_t(e.level) * 0x010101u, 1, shape.name,
                       e.x, e.y);
    }
}

// The calls share one bitmap, and their order matters: the refused 0 and the 1 x 1 square must
// leave the dot intact, or the last average would not be 255 / 25 = 10.2, stored as 0x0A. The side
// of 100000 also tests the arithmetic, as its square, 10,000,000,000, does not fit in 32 bits.
TEST(Smoothing, ValuesChooseTheSquare) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(makeCornerDot(bitmap));
    EXPECT_EQ(tk::smoothing(bitmap.get(), 0), TK_ERR_INVALID_PARAM);
    ASSERT_EQ(tk::smoothing(bitmap.get(), 1), TK_SUCCESS);  // 1 x 1: nothing changes
    EXPECT_EQ(rgbAt(bitmap.handle, 0, 0), 0xFFFFFFu);
    // A square larger than the picture averages all of it: 255 / 25.
    ASSERT_EQ(tk::smoothing(bitmap.get(), 100000), TK_SUCCESS);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(rgbAt(bitmap.handle, x, y), 0x0A0A0Au);
}

// Vertical stripes: even columns black, odd ones white.
void makeStripes(Bitmap &bitmap) {
    ASSERT_NO_FATAL_FAILURE(
        makeColors(bitmap, 6, 4, [](int32_t x, int32_t) { return x % 2 ? 0xFFFFFFu : 0u; }));
}

// Horizontally, black (2, 1) averages 0, 255 and 255 to 170, and white (1, 1) gets 255 / 3 = 85.
// The diagonal takes the centre and four corners: 4 * 255 / 5 = 204 and 255 / 5 = 51. At the edge
// just the neighbours inside count, so horizontal gives 255 / 2 and diagonal 510 / 3. Vertical
// neighbours are equal and change nothing. The stripes differ by 255, which threshold 255 still
// admits and 254 does not.
TEST(AntiAlias, DirectionsAndThresholdChooseWhatIsAveraged) {
    struct Case {
        const char *name;
        uint32_t threshold, direction;
        int black, white;  // the levels of interior pixels (2, 1) and (1, 1)
        int edge;          // of pixel (0, 1)
    } cases[] = {
        {"horizontal", 255, 1, 170, 85, 128},     {"all", 255, 0, 170, 85, 128},
        {"vertical", 255, 2, 0, 255, 0},          {"diagonal", 255, 3, 204, 51, 170},
        {"contrast too high", 254, 0, 0, 255, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(makeStripes(bitmap));
        ASSERT_EQ(tk::antiAlias(bitmap.get(), c.threshold, 3, c.direction), TK_SUCCESS);
        expectNear(rgbAt(bitmap.handle, 2, 1), uint32_t(c.black) * 0x010101u, 1, c.name, 2, 1);
        expectNear(rgbAt(bitmap.handle, 1, 1), uint32_t(c.white) * 0x010101u, 1, c.name, 1, 1);
        expectNear(rgbAt(bitmap.handle, 0, 1), uint32_t(c.edge) * 0x010101u, 1, c.name, 0, 1);
    }
}

TEST(AntiAlias, RefusesSquaresDirectionsAndThresholdsItDoesNotHave) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(makeStripes(bitmap));
    // Each row is threshold, square side, direction, with one of the three out of range: sides
    // that are 1, even or 17, then direction 4, then threshold 256.
    const uint32_t refused[][3] = {{255, 1, 0},  {255, 2, 0}, {255, 4, 0},
                                   {255, 17, 0}, {255, 3, 4}, {256, 3, 0}};
    for (const auto &r : refused)
        EXPECT_EQ(tk::antiAlias(bitmap.get(), r[0], r[1], r[2]), TK_ERR_INVALID_PARAM)
            << r[0] << " " << r[1] << " " << r[2];
    EXPECT_EQ(rgbAt(bitmap.handle, 1, 0), 0xFFFFFFu);
    ASSERT_EQ(tk::antiAlias(bitmap.get(), 255, 5, 1), TK_SUCCESS);  // 5 x 5: 2 white of 5
    // Columns 0 to 4 hold 0, 255, 0, 255, 0, and 510 / 5 = 102 = 0x66. The direction is
    // horizontal, so it does not matter that row 0 has no rows above it.
    expectNear(rgbAt(bitmap.handle, 2, 0), 0x666666u, 1, "5 x 5", 2, 0);
}

constexpr uint32_t kSkin = 0xDCA082;     // (220, 160, 130): reddish, not red
constexpr uint32_t kRedEye = 0xC82832;   // (200, 40, 50)
constexpr uint32_t kDarkRed = 0x701010;  // (112, 16, 16): below the floor of 125
// A COLORREF keeps red in its lowest byte, the reverse of the other colours here: 0x000A1405 is
// red 5, green 20, blue 10.
constexpr COLORREF kReplacement = 0x000A1405;

// 8 x 6 of skin with red pixels at (2, 2), (3, 2) and (6, 4), a dark red one
// at (1, 1).
void makeFace(Bitmap &bitmap) {
    // The pixels are placed to separate the reasons for being left alone. With the region used
    // below, (1, 1) is inside but too dark, (6, 4) is red enough but outside, and the skin is
    // reddish without counting as red.
    ASSERT_NO_FATAL_FAILURE(makeColors(bitmap, 8, 6, [](int32_t x, int32_t y) {
        if ((y == 2 && (x == 2 || x == 3)) || (x == 6 && y == 4)) return kRedEye;
        if (x == 1 && y == 1) return kDarkRed;
        return kSkin;
    }));
}

// The replacement (5, 20, 10) shaded by the red pixel's gray level (89.7 of
// 255), rounded.
const uint32_t kFixedEye = rgb(2, 7, 4);

TEST(RedEye, RedPixelsInsideTheRegionTakeTheShadedReplacement) {
    Bitmap face;
    ASSERT_NO_FATAL_FAILURE(makeFace(face));
    const Shape shapes[] = {
        {"24-bit", 24, TK_ORDER_BGR, TK_BOTTOM_LEFT},
        {"32-bit", 32, TK_ORDER_RGB, TK_TOP_LEFT},
        {"48-bit", 48, TK_ORDER_BGR, TK_TOP_LEFT},
        {"16-bit", 16, TK_ORDER_BGR, TK_TOP_LEFT},
        {"8-bit palette", 8, TK_ORDER_BGR, TK_BOTTOM_LEFT},
        {"4-bit palette", 4, TK_ORDER_BGR, TK_TOP_LEFT},
    };
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        Bitmap bitmap;
        ASSERT_NO_FATAL_FAILURE(makeShaped(bitmap, face.get(), shape));
        // A copy of the picture after shaping lets untouched pixels be compared exactly, even in
        // 16-bit colour where the conversion has already changed the values.
        uint32_t before[6][8];
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) before[y][x] = rgbAt(bitmap.handle, x, y);
        // Right and bottom are exclusive, so this covers columns 1 to 4 and rows 1 to 3.
        const RECT eye{1, 1, 5, 4};
        ASSERT_EQ(tk::regionFromRect(bitmap.get(), nullptr, &eye, 1), TK_SUCCESS);
        ASSERT_EQ(tk::redEye(bitmap.get(), kReplacement, 125, 100), TK_SUCCESS);
        EXPECT_EQ(bitmap->BitsPerPixel, shape.bitsPerPixel);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // In the palette layouts (6, 4) has the same colour as the two eye pixels.
                // Recolouring their shared palette entry would change it as well, and the exact
                // comparison below would fail.
                const bool fixed = y == 2 && (x == 2 || x == 3);
                if (fixed)
                    expectNear(rgbAt(bitmap.handle, x, y), kFixedEye, toleranceOf(shape), "eye", x,
                               y);
                else
                    EXPECT_EQ(rgbAt(bitmap.handle, x, y), before[y][x]) << x << "," << y;
            }
        EXPECT_TRUE(tk_has_region(bitmap.get()));  // the caller frees it
    }
}

// The same face without a region: (6, 4), which the region kept out before, must now change. The
// second pass runs on the already treated picture and lowers the floor to 0, so the dark red with
// its 112 of red no longer falls below it.
TEST(RedEye, WithoutARegionTheWholePictureIsSearched) {
    Bitmap bitmap;
    ASSERT_NO_FATAL_FAILURE(makeFace(bitmap));
    ASSERT_EQ(tk::redEye(bitmap.get(), kReplacement, 125, 100), TK_SUCCESS);
    expectNear(rgbAt(bitmap.handle, 6, 4), kFixedEye, 1, "outside", 6, 4);
    EXPECT_EQ(rgbAt(bitmap.handle, 0, 0), kSkin);
    EXPECT_EQ(rgbAt(bitmap.handle, 1, 1), kDarkRed);
    // A floor of 0 takes the dark red too.
    ASSERT_EQ(tk::redEye(bitmap.get(), kReplacement, 0, 100), TK_SUCCESS);
    EXPECT_NE(rgbAt(bitmap.handle, 1, 1), kDarkRed);
    // Each pair spoils one argument and keeps the other acceptable, so the error can be put down
    // to that argument.
    for (const auto &[threshold, lightness] : {std::pair{256, 100}, {-1, 100}, {125, -1}})
        EXPECT_EQ(tk::redEye(bitmap.get(), kReplacement, threshold, lightness),
                  TK_ERR_INVALID_PARAM);
}

TEST(RegionFromRect, ClipsToThePictureAndRefusesEmptyRectangles) {
    Bitmap bitmap, empty;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(bitmap.get(), 10, 6));
    // Clipped to the picture this leaves columns 0 to 2 and rows 0 to 1. The four checks straddle
    // that corner: (2, 1) is the last pixel inside, (3, 1) and (2, 2) are the first ones past the
    // right and bottom sides.
    const RECT partly{-5, -5, 3, 2};
    ASSERT_EQ(tk::regionFromRect(bitmap.get(), nullptr, &partly, 1), TK_SUCCESS);
    EXPECT_TRUE(tk_region_contains(bitmap.get(), 0, 0));
    EXPECT_TRUE(tk_region_contains(bitmap.get(), 2, 1));
    EXPECT_FALSE(tk_region_contains(bitmap.get(), 3, 1));
    EXPECT_FALSE(tk_region_contains(bitmap.get(), 2, 2));

    // In order: wholly outside the 10 x 6 picture, right and bottom before left and top, and zero
    // width.
    const RECT refused[] = {{20, 20, 30, 30}, {5, 5, 2, 2}, {3, 3, 3, 5}};
    for (const RECT &r : refused) {
        EXPECT_EQ(tk::regionFromRect(bitmap.get(), nullptr, &r, 1), TK_ERR_INVALID_PARAM);
        EXPECT_TRUE(tk_region_contains(bitmap.get(), 0, 0));  // the earlier region stays
    }
    const RECT inside{4, 4, 6, 5};
    // The rectangle is a good one here, so the refusal comes from the last argument, 2. The next
    // two calls likewise change one thing each: no rectangle, then a handle without a picture.
    EXPECT_EQ(tk::regionFromRect(bitmap.get(), nullptr, &inside, 2), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::regionFromRect(bitmap.get(), nullptr, nullptr, 1), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(tk::regionFromRect(empty.get(), nullptr, &inside, 1), TK_ERR_NO_BITMAP);
    ASSERT_EQ(tk::regionFromRect(bitmap.get(), nullptr, &inside, 1), TK_SUCCESS);
    EXPECT_FALSE(tk_region_contains(bitmap.get(), 0, 0));  // replaced
    EXPECT_TRUE(tk_region_contains(bitmap.get(), 5, 4));
}

TEST(Processing, EveryOperationRefusesHandlesWithoutAPicture) {
    const struct_TK_ChannelMix identity = mix(100, 0, 0, 0);
    // All amounts are ones the operations accept elsewhere, so the errors come from the handle.
    // Smoothing is listed with 1 as well, because a call that has nothing to change must still
    // check its handle.
    const std::function<int(struct_TK_Bitmap *)> operations[] = {
        [](struct_TK_Bitmap *b) { return tk::brightness(b, 10); },
        [](struct_TK_Bitmap *b) { return tk::contrast(b, 10); },
        [](struct_TK_Bitmap *b) { return tk::smoothing(b, 2); },
        [](struct_TK_Bitmap *b) { return tk::smoothing(b, 1); },
        [](struct_TK_Bitmap *b) { return tk::antiAlias(b, 255, 3, 0); },
        [](struct_TK_Bitmap *b) { return tk::redEye(b, kReplacement, 125, 100); },
        [&](struct_TK_Bitmap *b) { return tk::channelMix(b, &identity, &identity, &identity); },
    };
    Bitmap empty, freed;
    ASSERT_NO_FATAL_FAILURE(tktest::makePattern24(freed.get(), 3, 3));
    // Copied before the free, so the copy keeps the field values of a bitmap that no longer
    // exists. Taken afterwards, it would show whatever freeBitmap leaves in the handle.
    struct_TK_Bitmap stale = freed.handle;
    tk::freeBitmap(freed.get());
    for (const auto &operation : operations) {
        EXPECT_EQ(operation(empty.get()), TK_ERR_NO_BITMAP);
        EXPECT_EQ(operation(&stale), TK_ERR_NO_BITMAP);
        // A null pointer is a bad argument, reported differently from a handle that exists but has
        // no picture.
        EXPECT_EQ(operation(nullptr), TK_ERR_INVALID_PARAM);
    }
}

}  // namespace
