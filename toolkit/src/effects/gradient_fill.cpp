// Effects module: filling a rectangle with a gradient between two colours.
#include <algorithm>
#include <cmath>

#include "display/device_paint.h"
#include "effects/effects_operations.h"
#include "rect_math.h"

namespace tk {
namespace {

// The gradient's rows, made where they show: a horizontal gradient has one
// row for all, a vertical one one colour a row.
class GradientRows : public raster::ScaleSource {
public:
    GradientRows(uint32_t style, COLORREF first, COLORREF second, uint32_t steps, int64_t width,
                 int64_t height)
        : style_(style),
          first_(first),
          second_(second),
          steps_(steps),
          width_(width),
          height_(height) {}

    int channels() const override { return 4; }
    // Where source column and row 0 lie in the rectangle (paintRows sets them).
    int64_t skippedX = 0, skippedY = 0;

    const uint8_t *row(int row, int first, int count) override {
        uint8_t *out = rows_.next(size_t(count) * 4);
        if (!out) return nullptr;
        const bool horizontal =
            style_ == TK_GRADIENT_LEFT_TO_RIGHT || style_ == TK_GRADIENT_RIGHT_TO_LEFT;
        for (int i = 0; i < count; ++i) {
            const int64_t along = horizontal ? skippedX + first + i : skippedY + row;
            colorAt(along, out + size_t(i) * 4);
            if (!horizontal) {
                for (int j = 1; j < count; ++j) std::copy(out, out + 4, out + size_t(j) * 4);
                break;
            }
        }
        return out;
    }

private:
    // The colour at `along` pixels from the rectangle's left or top edge.
    void colorAt(int64_t along, uint8_t *bgra) const {
        const bool horizontal =
            style_ == TK_GRADIENT_LEFT_TO_RIGHT || style_ == TK_GRADIENT_RIGHT_TO_LEFT;
        const int64_t length = horizontal ? width_ : height_;
        const bool reversed =
            style_ == TK_GRADIENT_RIGHT_TO_LEFT || style_ == TK_GRADIENT_BOTTOM_TO_TOP;
        const int64_t position = reversed ? length - 1 - along : along;
        // The share of the second colour is position / last: the two end
        // pixels have the two colours exactly. Bands take the share of their
        // first pixel spread over the bands; more bands than pixels is smooth.
        int64_t part = position, whole = length - 1;
        if (steps_ > 0 && int64_t(steps_) < length) {
            part = position * int64_t(steps_) / length;
            whole = int64_t(steps_) - 1;
        }
        const double share = whole > 0 ? double(part) / double(whole) : 0.0;
        auto mix = [share](uint32_t from, uint32_t to) {
            return uint8_t(std::lround(double(from) + (double(to) - double(from)) * share));
        };
        bgra[0] = mix(GetBValue(first_), GetBValue(second_));
        bgra[1] = mix(GetGValue(first_), GetGValue(second_));
        bgra[2] = mix(GetRValue(first_), GetRValue(second_));
        bgra[3] = 255;
    }

    uint32_t style_;
    COLORREF first_, second_;
    uint32_t steps_;
    int64_t width_, height_;
    raster::DecodedRows rows_;
};

}  // namespace

int gradientFill(HDC dc, const RECT *rect, uint32_t style, COLORREF first, COLORREF second,
                 uint32_t steps) {
    if (!rect || style > TK_GRADIENT_BOTTOM_TO_TOP) return TK_ERR_INVALID_PARAM;
    if (rect->right < rect->left || rect->bottom < rect->top) return TK_ERR_INVALID_PARAM;
    GradientRows rows(style, first, second, steps, rectWidth(*rect), rectHeight(*rect));
    return paintRows(dc, rows, *rect, SRCCOPY, &rows.skippedX, &rows.skippedY);
}

}  // namespace tk
