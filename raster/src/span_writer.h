// Writing runs of working-form pixels into a surface under a raster
// operation.
#pragma once

#include <vector>

#include "raster/pixel_format.h"
#include "raster/scaled_paint.h"

namespace raster {

class SpanWriter {
public:
    SpanWriter(const SurfaceView &surface, RasterOp op)
        : surface_(surface),
          op_(op),
          toSurface_(plainFormat(Layout::Bgrx32), surface.format),
          fromSurface_(surface.format, plainFormat(Layout::Bgrx32)) {}
    // True when colours may be produced straight into the surface's memory:
    // an x8r8g8b8 surface painted with a copy.
    bool direct() const {
        return op_ == RasterOp::Copy && surface_.format.layout == Layout::Bgrx32;
    }
    // Combines `count` colours with the pixels at (x, y) onwards.
    void write(int y, int x, int count, const Xrgb *colors);

private:
    const SurfaceView &surface_;
    RasterOp op_;
    RowConverter toSurface_, fromSurface_;
    std::vector<Xrgb> scratch_;
};

}  // namespace raster
