/*
 * Scales a source image to the full size of a surface and paints it there. paintScaled builds a
 * mapping for each axis and gives both to scaleRows, with a SurfaceTarget to receive the pixels.
 * That target offers the surface's own row when pixels need no further work; otherwise put dithers
 * them, leaves out weakly covered ones and passes the rest to the SpanWriter.
 */
#include "raster/scaled_paint.h"

#include <cstring>
#include <new>
#include <vector>

#include "span_writer.h"

namespace raster {
namespace {

// 4 x 4 ordered-dither thresholds, 0 .. 15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The distance between neighbouring colours of a colour table, which the
// dither spreads a colour over.
int ditherStep(const PixelFormat &format) {
    if (!isIndexed(format.layout)) return 0;
    switch (format.tableKind) {
        case ColorTableKind::BlackWhite:
            return 255;
        case ColorTableKind::GrayRamp:
            // With 16 entries the step is 17; a single entry must not reach the division.
            return format.colorCount > 1 ? 255 / (format.colorCount - 1) : 255;
        case ColorTableKind::ColorCube:
            return 51;
        default:
            return 32;
    }
}

class SurfaceTarget : public ScaleTarget {
public:
    SurfaceTarget(const SurfaceView &surface, const ScaledPaint &paint)
        : surface_(surface),
          writer_(surface, paint.op),
          coverage_(paint.coverage),
          ditherStep_(paint.dither ? ditherStep(surface.format) : 0) {}

    int channels() const override { return 4; }
    bool keepsFourth() const override { return coverage_; }
    uint8_t fourthFill() const override { return 0; }
    uint8_t *directRow(int y) override {
        // Coverage and dithering both change pixels before they are stored, so either one forces
        // them through put.
        if (coverage_ || ditherStep_ || !writer_.direct()) return nullptr;
        return surface_.row(y);
    }

    void put(int y, int x, int count, const uint8_t *pixels) override {
        // The size must be exactly count, because dither runs over the whole vector.
        colors_.resize(size_t(count));
        std::memcpy(colors_.data(), pixels, size_t(count) * 4);
        if (ditherStep_) dither(y, x);
        if (!coverage_) {
            writer_.write(y, x, count, colors_.data());
            return;
        }
        // Runs of covered pixels, their colours taken back out of the
        // premultiplied form.
        int i = 0;
        // Coverage of 128 or more counts as painted. Coverages 0, 200, 255, 90, 255 give two
        // writes, of pixels 1 to 2 and of pixel 4.
        while (i < count) {
            while (i < count && (colors_[size_t(i)] >> 24) < 128) ++i;
            const int start = i;
            for (; i < count && (colors_[size_t(i)] >> 24) >= 128; ++i)
                colors_[size_t(i)] = unpremultiply(colors_[size_t(i)]);
            if (i > start) writer_.write(y, x + start, i - start, colors_.data() + start);
        }
    }

private:
    static Xrgb unpremultiply(uint32_t pixel) {
        // At least 128 here, as put skips the rest, so the division is sound. A channel of 64
        // under cover 128 returns to 128.
        const uint32_t cover = pixel >> 24;
        auto channel = [cover](uint32_t v) {
            const uint32_t c = (v * 255 + cover / 2) / cover;
            return c > 255 ? 255u : c;
        };
        return makeXrgb(channel(redOf(pixel)), channel(greenOf(pixel)), channel(blueOf(pixel)));
    }

    void dither(int y, int x) {
        for (size_t i = 0; i < colors_.size(); ++i) {
            // Offsets stay just under half a step either way: step 51 gives -23 to 23. Surface
            // coordinates pick the threshold, so separate spans join without a seam.
            const int offset = (2 * kBayer[y & 3][(x + int(i)) & 3] - 15) * ditherStep_ / 32;
            auto shift = [offset](unsigned v) {
                const int c = int(v) + offset;
                return unsigned(c < 0 ? 0 : c > 255 ? 255 : c);
            };
            const Xrgb c = colors_[i];
            // The top byte is kept because put still tests it as coverage.
            colors_[i] =
                (c & 0xFF000000u) | makeXrgb(shift(redOf(c)), shift(greenOf(c)), shift(blueOf(c)));
        }
    }

    const SurfaceView &surface_;
    SpanWriter writer_;
    bool coverage_;
    int ditherStep_;
    std::vector<Xrgb> colors_;
};

}  // namespace

bool paintScaled(const SurfaceView &target, ScaleSource &source, ScaledPaint paint) {
    // The destination lengths are overwritten in the local copy, so those set by the caller have
    // no effect.
    paint.horizontal.destLength = target.width;
    paint.vertical.destLength = target.height;
    AxisMapping columns, rows;
    if (!buildAxisMapping(paint.horizontal, paint.columnFilter, columns) ||
        !buildAxisMapping(paint.vertical, paint.rowFilter, rows))
        return false;
    try {
        SurfaceTarget surfaceTarget(target, paint);
        return scaleRows(source, columns, rows, surfaceTarget);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace raster
