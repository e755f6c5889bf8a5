// The scaler and its paint into pixels in memory, called directly: the
// filters on a known row, raster operations, coverage and the layouts of
// the surfaces painted into.
#include "raster/scaled_paint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One row of B, G, R pixels whose channels are all `levels[i]`.
class GrayRow : public raster::ScaleSource {
public:
    // Builds all the bytes up front, looping over the member because the parameter has been moved
    // from. With coverage each pixel gets a fourth byte, 0 for level 0 and 255 otherwise, so level
    // 0 stands for an uncovered pixel.
    explicit GrayRow(std::vector<uint8_t> levels, bool coverage = false)
        : levels_(std::move(levels)), coverage_(coverage) {
        for (uint8_t level : levels_) {
            for (int c = 0; c < 3; ++c) bytes_.push_back(level);
            if (coverage_) bytes_.push_back(level == 0 ? 0 : 255);
        }
    }
    int channels() const override { return coverage_ ? 4 : 3; }
    // The first and last arguments are ignored, since there is one row and it is already in
    // memory. Nothing is checked: `first` must lie inside the row, and the pointer is good only
    // while this object lives.
    const uint8_t *row(int, int first, int) override {
        return bytes_.data() + size_t(first) * size_t(channels());
    }
    int width() const { return int(levels_.size()); }

private:
    std::vector<uint8_t> levels_;
    bool coverage_;
    std::vector<uint8_t> bytes_;
};

// Maps the whole source row onto the whole destination row. The vertical axis is one row to one
// row, so the results depend on the horizontal filter alone. Tests set the operation, coverage or
// dither on the returned value.
raster::ScaledPaint rowPaint(int sourceWidth, int destWidth, raster::AxisFilter filter) {
    raster::ScaledPaint paint;
    paint.horizontal.sourceExtent = paint.horizontal.sourceLength = sourceWidth;
    paint.horizontal.destExtent = destWidth;
    paint.vertical.sourceExtent = paint.vertical.sourceLength = 1;
    paint.vertical.destExtent = 1;
    paint.columnFilter = filter;
    return paint;
}

// The blue channel of each pixel of a one-row x8r8g8b8 surface after the
// paint, the surface being `before` everywhere first.
std::vector<int> paintBgrx(GrayRow &source, const raster::ScaledPaint &paint, int width,
                           uint32_t before = 0x00102030) {
    std::vector<uint32_t> pixels(size_t(width), before);
    // The view points into `pixels` and owns nothing, so the vector must stay alive and unresized
    // during the paint. Rows are width * 4 bytes apart, without padding.
    const raster::SurfaceView surface{reinterpret_cast<uint8_t *>(pixels.data()), width * 4, width,
                                      1, raster::plainFormat(raster::Layout::Bgrx32)};
    // This has to be EXPECT: the ASSERT macros return without a value, which a function returning
    // a vector cannot do.
    EXPECT_TRUE(raster::paintScaled(surface, source, paint));
    std::vector<int> blue;
    for (uint32_t p : pixels) {
        EXPECT_EQ(p >> 24, 0u) << "the unused byte is written 0";
        blue.push_back(int(p & 0xFF));
    }
    return blue;
}

// With four pixels shrunk to two, the centres fall at 1.0 and 3.0, so nearest takes pixels 1 and
// 3. With three to two, each result covers one and a half pixels: (0 + 90 / 2) / 1.5 = 30 and (90
// / 2 + 180) / 1.5 = 150. Growing two to four puts the centres at -0.25, 0.25, 0.75 and 1.25; the
// outer two hold the edge values and the inner two give 50 and 150.
TEST(ScaledPaint, EachFilterOnAKnownRow) {
    struct Case {
        const char *name;
        std::vector<uint8_t> source;
        int destWidth;
        raster::AxisFilter filter;
        std::vector<int> want;
    } cases[] = {
        {"nearest shrink takes the pixel under each centre",
         {10, 20, 30, 40},
         2,
         raster::AxisFilter::Nearest,
         {20, 40}},
        {"box shrink averages the covered pixels",
         {10, 20, 30, 40},
         2,
         raster::AxisFilter::Box,
         {15, 35}},
        {"box over a third and two thirds", {0, 90, 180}, 2, raster::AxisFilter::Box, {30, 150}},
        {"linear growth interpolates between centres",
         {0, 200},
         4,
         raster::AxisFilter::Linear,
         {0, 50, 150, 200}},
        {"cubic at equal extents is not asked for: nearest copies",
         {7, 8, 9},
         3,
         raster::AxisFilter::Nearest,
         {7, 8, 9}},
        {"cubic keeps a flat row flat",
         {100, 100, 100, 100, 100},
         3,
         raster::AxisFilter::Cubic,
         {100, 100, 100}},
        {"lanczos keeps a flat row flat",
         {100, 100, 100, 100, 100},
         3,
         raster::AxisFilter::Lanczos,
         {100, 100, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GrayRow source(c.source);
        EXPECT_EQ(paintBgrx(source, rowPaint(source.width(), c.destWidth, c.filter), c.destWidth),
                  c.want);
    }
}

// The source is 0x0F and the surface 0x30, which share no bits, so And gives 0 and Or gives 0x3F.
// NotCopy turns 0x0F into 0xF0 whatever lies under it.
TEST(ScaledPaint, RasterOperationsCombineWithThePixelsUnder) {
    const std::pair<raster::RasterOp, int> cases[] = {
        {raster::RasterOp::Copy, 0x0F},    {raster::RasterOp::Or, 0x3F},
        {raster::RasterOp::And, 0x00},     {raster::RasterOp::Xor, 0x3F},
        {raster::RasterOp::NotCopy, 0xF0}, {raster::RasterOp::Black, 0x00},
        {raster::RasterOp::White, 0xFF},
    };
    for (const auto &[op, want] : cases) {
        SCOPED_TRACE(int(op));
        GrayRow source({0x0F});
        raster::ScaledPaint paint = rowPaint(1, 1, raster::AxisFilter::Nearest);
        paint.op = op;
        // paintBgrx also checks the unused byte, so the inverting and white operations must not
        // leave bits set there.
        EXPECT_EQ(paintBgrx(source, paint, 1, 0x00303030), std::vector<int>{want});
    }
    raster::RasterOp op;
    EXPECT_TRUE(raster::rasterOpFromCode(0x00CC0020, &op));
    EXPECT_EQ(op, raster::RasterOp::Copy);
    // The code differs from the accepted one only in its last bit, so matching the high word alone
    // is not enough.
    EXPECT_FALSE(raster::rasterOpFromCode(0x00CC0021, &op));
}

// The middle pixel has level 0 and therefore coverage 0, so the surface's 9 stays instead of
// becoming 0. The paint's flag goes together with a source of four channels.
TEST(ScaledPaint, UncoveredPixelsAreLeftAsTheyAre) {
    GrayRow source({50, 0, 70}, true);
    raster::ScaledPaint paint = rowPaint(3, 3, raster::AxisFilter::Nearest);
    paint.coverage = true;
    EXPECT_EQ(paintBgrx(source, paint, 3, 0x00000009), (std::vector<int>{50, 9, 70}));
}

TEST(ScaledPaint, IntoAOneBitSurfaceWithADither) {
    const uint8_t blackWhite[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    uint8_t bits[2] = {0, 0};
    const raster::SurfaceView surface{
        bits, 2, 16, 1,
        raster::indexedFormat(1, blackWhite, 2, raster::ColorTableKind::BlackWhite)};
    // The parentheses matter: sixteen pixels of 255, where braces would make a row of two pixels,
    // 16 and 255.
    GrayRow white(std::vector<uint8_t>(16, 255));
    ASSERT_TRUE(raster::paintScaled(surface, white, rowPaint(16, 16, raster::AxisFilter::Nearest)));
    EXPECT_EQ(bits[0], 0xFF);
    EXPECT_EQ(bits[1], 0xFF);
    // Mid gray dithers into a mix of both entries, where without the dither
    // every pixel would be the same one.
    GrayRow gray(std::vector<uint8_t>(16, 128));
    // The bits are all ones from the white paint, so the checks need the gray paint to clear some
    // and keep others. Level 128 is 127 away from white and 128 from black, so choosing the
    // nearest entry would leave every pixel white.
    raster::ScaledPaint paint = rowPaint(16, 16, raster::AxisFilter::Nearest);
    paint.dither = true;
    ASSERT_TRUE(raster::paintScaled(surface, gray, paint));
    EXPECT_NE(bits[0], 0x00);
    EXPECT_NE(bits[0], 0xFF);
}

}  // namespace
