// Locking a surface's pixels for the layers above (surface.h).
#include <memory>
#include <new>

#include "gdi/surface_access.h"
#include "surface.h"

using namespace platform_internal;

namespace {

BOOL lock(std::shared_ptr<Surface> surface, SurfacePixels *pixels) {
    if (!pixels) return FALSE;
    *pixels = SurfacePixels();
    if (!surface || !surface->pixels) return FALSE;
    // The share moves to the heap so that it outlives this call and keeps the pixels valid until
    // UnlockSurfacePixels deletes it.
    auto *held = new (std::nothrow) std::shared_ptr<Surface>(std::move(surface));
    if (!held) return FALSE;
    const Surface &s = **held;
    pixels->pixels = s.pixels;
    pixels->stride = s.stride;
    pixels->width = s.width;
    pixels->height = s.height;
    pixels->bitsPerPixel = s.format.bitsPerPixel;
    pixels->redMask = s.format.red.mask;
    pixels->greenMask = s.format.green.mask;
    pixels->blueMask = s.format.blue.mask;
    if (s.format.bitsPerPixel <= 8) {
        // The table is lent, not copied: it lies inside the surface and is valid only while the
        // lock is held.
        pixels->colors = reinterpret_cast<const uint8_t *>(s.format.colors.data());
        pixels->colorCount = s.format.colorCount;
    }
    pixels->lock = held;
    return TRUE;
}

}  // namespace

BOOL LockDcPixels(HDC dc, SurfacePixels *pixels) { return lock(surfaceOfDc(dc), pixels); }

BOOL LockBitmapPixels(HBITMAP bitmap, SurfacePixels *pixels) {
    return lock(surfaceOfBitmap(bitmap), pixels);
}

void UnlockSurfacePixels(SurfacePixels *pixels) {
    if (!pixels) return;
    // Drops this lock's share, which frees the surface if it was the last. Unlock through one copy
    // of the struct only, since a second copy would still carry the deleted pointer.
    delete static_cast<std::shared_ptr<Surface> *>(pixels->lock);
    *pixels = SurfacePixels();
}
