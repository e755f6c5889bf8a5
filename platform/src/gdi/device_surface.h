// The pixel memory that a device context paints into: the screen, a
// window's client area or a device bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "gdi/pixel_format.h"
#include "raster/scaled_paint.h"

namespace platform_internal {

struct Surface {
    Surface() = default;
    ~Surface();
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    uint8_t *row(int y) { return pixels + size_t(y) * size_t(stride); }
    const uint8_t *row(int y) const { return pixels + size_t(y) * size_t(stride); }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // The pixels as the raster library paints them; valid while the surface
    // lives.
    raster::SurfaceView view() const {
        return raster::SurfaceView{pixels, stride, width, height, rasterFormat(format)};
    }

    int width = 0;
    int height = 0;
    int stride = 0;  // bytes from one row to the next, top row first
    PixelFormat format;
    uint8_t *pixels = nullptr;  // zeroed at creation
};

// A zeroed surface in the device layout of `bitsPerPixel`, rows padded to
// `rowAlignment` bytes; null for a bad size or depth, for more pixel memory
// than PictureLimits::maxSurfaceBytes (a bad size must not exhaust the
// machine's memory) or when memory runs out.
std::shared_ptr<Surface> createSurface(int width, int height, int bitsPerPixel, int rowAlignment);

}  // namespace platform_internal
