// Turning, flipping, resizing and changing the depth of the object's
// picture: each a toolkit operation on `bitmap`, in place.
#include <cmath>
#include <cstdint>
#include <limits>

#include "extImage.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kBitmapRecordSize = sizeof(struct_TK_Bitmap);
constexpr int32_t kHundredthsPerDegree = 100;
constexpr int32_t kQuarterTurn = 9000;
constexpr uint32_t kTurnHoldsWholePicture = 1;
constexpr COLORREF kTurnFill = 0x00FFFFFF;  // white
constexpr uint32_t kResizeNearest = 0, kResizeResample = 2, kResizeBicubic = 4;
constexpr uint32_t kOptimizedPaletteWithDiffusion = 0x10002;

// The begin/end access frame around one operation on a bitmap; the access
// results are not examined.
template <class Operation>
void withAccess(struct_TK_Bitmap *bitmap, Operation operation) {
    toolkit().beginAccess(bitmap);
    operation();
    toolkit().endAccess(bitmap);
}

void turn(struct_TK_Bitmap *bitmap, int32_t angle) {
    withAccess(bitmap, [&] { toolkit().rotate(bitmap, angle, kTurnHoldsWholePicture, kTurnFill); });
}

// A side as the toolkit takes it: values beyond 32 bits become the nearest
// 32-bit value (which the toolkit refuses) instead of wrapping round to a
// size nobody asked for.
int32_t side(long value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

// Truncation toward zero; NaN and values beyond 32 bits, which a plain
// conversion leaves undefined, become 0 and the nearest 32-bit value.
int32_t truncatedSide(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

uint32_t resizeModeFor(int mode) {
    switch (mode) {
        case 1:
            return kResizeResample;
        case 2:
            return kResizeBicubic;
        default:
            return kResizeNearest;
    }
}

}  // namespace

void extImage::Rotate(int degrees, bool) {
    // A 32-bit product, wrapping as such (never undefined).
    turn(&bitmap, int32_t(uint32_t(degrees) * uint32_t(kHundredthsPerDegree)));
}

void extImage::RotateLeft() { turn(&bitmap, -kQuarterTurn); }

void extImage::RotateRight() { turn(&bitmap, kQuarterTurn); }

void extImage::FlipVert() {
    withAccess(&bitmap, [&] { toolkit().flip(&bitmap); });
}

void extImage::FlipHorz() {
    withAccess(&bitmap, [&] { toolkit().mirror(&bitmap); });
}

bool extImage::Resample(long width, long height, int mode) {
    withAccess(&bitmap, [&] {
        toolkit().resizeBitmap(&bitmap, side(width), side(height), resizeModeFor(mode));
    });
    return true;
}

void extImage::Resample(extImage *other, CPoint, float width, float height) {
    // The picture changed is other's; without one there is nothing to change.
    if (!other) return;
    const int32_t newWidth = truncatedSide(width), newHeight = truncatedSide(height);
    withAccess(&other->bitmap, [&] {
        toolkit().resizeBitmap(&other->bitmap, newWidth, newHeight, kResizeResample);
    });
}

bool extImage::IncreaseBpp(unsigned long bitsPerPixel) {
    const int32_t depth =
        bitsPerPixel > static_cast<unsigned long>(std::numeric_limits<int32_t>::max())
            ? std::numeric_limits<int32_t>::max()
            : int32_t(bitsPerPixel);
    return toolkit().changeColorResolution(&bitmap, &bitmap, kBitmapRecordSize, depth,
                                           kOptimizedPaletteWithDiffusion, nullptr, nullptr, 0,
                                           nullptr, nullptr) == TK_SUCCESS;
}
