/*
 * Allocates and frees the pixel memory behind a surface, checking size and depth first and
 * returning null for a refused request or a failed allocation.
 */
#include "gdi/device_surface.h"

#include <cstdlib>
#include <new>

#include "picture_limits.h"

namespace platform_internal {

// Pairs with the calloc in createSurface; if that call failed, pixels is still null, which free
// accepts.
Surface::~Surface() { std::free(pixels); }

std::shared_ptr<Surface> createSurface(int width, int height, int bitsPerPixel, int rowAlignment) {
    if (width <= 0 || height <= 0) return nullptr;
    PixelFormat format;
    if (!makeDeviceFormat(bitsPerPixel, format)) return nullptr;
    const uint64_t stride = rowBytes(width, bitsPerPixel, rowAlignment);
    // Surface keeps the stride as an int; this bound also stops the product below from
    // overflowing, since both factors are then under 2^31.
    if (stride == 0 || stride > uint64_t(INT32_MAX)) return nullptr;
    const uint64_t bytes = stride * uint64_t(height);
    if (bytes > PictureLimits::maxSurfaceBytes) return nullptr;

    std::shared_ptr<Surface> surface;
    try {
        surface = std::make_shared<Surface>();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    // calloc hands out zeroed pages lazily, so a large fresh bitmap costs
    // nothing until it is painted.
    surface->pixels = static_cast<uint8_t *>(std::calloc(size_t(bytes), 1));
    if (!surface->pixels) return nullptr;
    surface->width = width;
    surface->height = height;
    surface->stride = int(stride);
    surface->format = format;
    return surface;
}

}  // namespace platform_internal
