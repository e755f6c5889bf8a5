// Painting through the one scaler into pixels in memory: what a device
// context paints into, handed over by its owner. StretchDIBits paints DIBs
// this way, and the imaging toolkit paints its pictures so.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/axis_mapping.h"
#include "raster/pixel_format.h"
#include "raster/scaler.h"

namespace raster {

// Pixels someone else owns, top row first.
struct SurfaceView {
    uint8_t *pixels = nullptr;
    int stride = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    PixelFormat format;

    uint8_t *row(int y) const { return pixels + size_t(y) * size_t(stride); }
};

// How a painted colour combines with the pixel under it, channel by
// channel, as on a true-colour device.
enum class RasterOp { Copy, Or, And, Xor, NotCopy, Black, White };

// The operation of a ternary raster-operation code (0x00CC0020 copies the
// source, ...); false for a code that is not one of the seven above.
bool rasterOpFromCode(uint32_t code, RasterOp *op);

struct ScaledPaint {
    // The two axes; their destination lengths are the surface's, set here.
    AxisRequest horizontal;
    AxisRequest vertical;
    AxisFilter columnFilter = AxisFilter::Nearest;
    AxisFilter rowFilter = AxisFilter::Nearest;
    RasterOp op = RasterOp::Copy;
    // The source's fourth byte is a coverage: B, G and R are premultiplied by
    // it, and destination pixels of a coverage under 128 are left as they are.
    bool coverage = false;
    // Ordered dither where the surface holds colour-table indices.
    bool dither = false;
};

// False only when memory runs out (the surface may then be partly painted);
// also true when nothing lay inside the surface.
bool paintScaled(const SurfaceView &target, ScaleSource &source, ScaledPaint paint);

}  // namespace raster
