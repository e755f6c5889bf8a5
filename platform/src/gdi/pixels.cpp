// Single pixels of what a device context paints into.
#include "gdi/gdi_objects.h"
#include "win_gdi.h"

using namespace platform_internal;

// CLR_INVALID covers a dead context, one with nothing to paint into, and a point outside the
// surface. The bounds test must precede row() and readPixel, which does no clipping.
COLORREF GetPixel(HDC dc, int x, int y) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    if (!context) return CLR_INVALID;
    auto surface = dcSurface(*context);
    if (!surface || !surface->contains(x, y)) return CLR_INVALID;
    return xrgbToColorref(readPixel(surface->format, surface->row(y), x));
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    if (!context) return CLR_INVALID;
    auto surface = dcSurface(*context);
    if (!surface || !surface->contains(x, y)) return CLR_INVALID;
    // The top byte of a COLORREF is no part of the colour and is dropped.
    const Xrgb wanted = colorrefToXrgb(color & 0xFFFFFF);
    // On a black and white surface 0xC0C0C0 is stored as white, and white is returned.
    writePixel(surface->format, surface->row(y), x, wanted);
    // The colour the surface actually holds now.
    return xrgbToColorref(nearestRepresentable(surface->format, wanted));
}
