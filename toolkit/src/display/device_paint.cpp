/*
 * Turns a toolkit paint call into one scaled paint on the locked pixels of a device context. A
 * picture paint goes through preparePaint, which checks the handle and fills a request, and then
 * paintPicture, which turns that request into geometry, filters and a row source. Rows made by a
 * caller enter through paintRows instead. Both ways end in paintInto, which resolves the raster
 * operation, holds the surface lock while the raster library paints, and maps failures to toolkit
 * error codes.
 */
#include "display/device_paint.h"

#include "display/display_mode.h"
#include "kernel/handle_checks.h"
#include "raster/scaled_paint.h"
#include "surface.h"

namespace tk {
namespace {

// The lock on what a context paints into, given back when done.
class LockedSurface {
public:
    explicit LockedSurface(HDC dc) : locked_(LockDcPixels(dc, &pixels_) != FALSE) {}
    ~LockedSurface() { UnlockSurfacePixels(&pixels_); }
    LockedSurface(const LockedSurface &) = delete;
    LockedSurface &operator=(const LockedSurface &) = delete;

    bool locked() const { return locked_; }
    // The pixels as the raster library paints them.
    raster::SurfaceView view() const {
        return raster::SurfaceView{pixels_.pixels, pixels_.stride, pixels_.width, pixels_.height,
                                   surfaceFormat(pixels_)};
    }

private:
    // Declared before locked_, because members are initialised in this order and the initialiser
    // of locked_ fills pixels_ through its address.
    SurfacePixels pixels_;
    bool locked_;
};

// Paints into the context: TK_ERR_INVALID_PARAM for a context that is not
// live or a raster operation that is not painted, TK_ERR_NO_MEMORY.
int paintInto(HDC dc, raster::ScaleSource &source, raster::ScaledPaint paint, uint32_t rop) {
    // Decided before the lock is taken, so a refused operation never touches the surface. The
    // result goes into this function's own copy of the paint.
    if (!raster::rasterOpFromCode(rop, &paint.op)) return TK_ERR_INVALID_PARAM;
    const LockedSurface surface(dc);
    if (!surface.locked()) return TK_ERR_INVALID_PARAM;
    return raster::paintScaled(surface.view(), source, paint) ? TK_SUCCESS : TK_ERR_NO_MEMORY;
}

}  // namespace

// Up to 8 bits a pixel is an index into the surface's colour table; 24 bits has a fixed byte
// order; any other depth is described by its channel masks.
raster::PixelFormat surfaceFormat(const SurfacePixels &pixels) {
    if (pixels.bitsPerPixel <= 8) {
        // Device tables are the regular ones, searched by arithmetic.
        return raster::indexedFormat(pixels.bitsPerPixel, pixels.colors, pixels.colorCount,
                                     raster::colorTableKind(pixels.colors, pixels.colorCount));
    }
    if (pixels.bitsPerPixel == 24) return raster::plainFormat(raster::Layout::Bgr24);
    return raster::maskedFormat(pixels.bitsPerPixel, pixels.redMask, pixels.greenMask,
                                pixels.blueMask);
}

int preparePaint(const struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                 const RECT *dest, const RECT *destClip, uint32_t rop, MemoryRef *memory,
                 PaintRequest *request) {
    const int status = requireBitmap(bitmap, memory);
    if (status != TK_SUCCESS) return status;
    // Only the pointers are kept, so the caller's rectangles must outlive the request. The display
    // mode and coverage stay at their defaults for the caller to set, and a null destination is
    // refused only in paintPicture.
    request->source = source;
    request->sourceClip = sourceClip;
    request->dest = dest;
    request->destClip = destClip;
    request->rop = rop;
    return TK_SUCCESS;
}

int paintPicture(HDC dc, const struct_TK_Bitmap *bitmap, BitmapMemory *memory,
                 const PaintRequest &request) {
    if (!request.dest) return TK_ERR_INVALID_PARAM;
    ScaleGeometry geometry;
    const int status = makeGeometry(bitmap, request.source, request.sourceClip, *request.dest,
                                    request.destClip, &geometry);
    if (status != TK_SUCCESS) return status;

    const ScaleMode mode = scaleModeOf(request.displayMode);
    raster::ScaledPaint paint;
    paint.horizontal = geometry.horizontal;
    paint.vertical = geometry.vertical;
    // Each axis gets its own filter, since a paint may shrink in one direction and stretch in the
    // other.
    paint.columnFilter =
        axisFilter(mode, geometry.horizontal.sourceExtent, geometry.horizontal.destExtent);
    paint.rowFilter =
        axisFilter(mode, geometry.vertical.sourceExtent, geometry.vertical.destExtent);
    paint.coverage = request.coverage.any();
    paint.dither = (request.displayMode & TK_DISPLAY_DITHER) != 0;
    PictureRows rows(bitmap, memory, PictureRows::Layout::Bgr, request.coverage);
    return paintInto(dc, rows, paint, request.rop);
}

int paintRows(HDC dc, raster::ScaleSource &source, const RECT &dest, uint32_t rop,
              int64_t *skippedX, int64_t *skippedY) {
    if (dest.right < dest.left || dest.bottom < dest.top) return TK_ERR_INVALID_PARAM;
    // Surfaces start at 0: the part of the rectangle before that never
    // shows, so the rows start where it could.
    const int64_t left = std::max<int64_t>(dest.left, 0), top = std::max<int64_t>(dest.top, 0);
    *skippedX = left - dest.left;
    *skippedY = top - dest.top;
    // A rectangle from -10 to 50 starts at 0 with 10 columns skipped and 50 wide; one from -30 to
    // -10 would give -10, which is raised to 0.
    const int64_t width = std::max<int64_t>(dest.right - left, 0);
    const int64_t height = std::max<int64_t>(dest.bottom - top, 0);
    raster::ScaledPaint paint;
    paint.horizontal.destStart = left;
    paint.horizontal.destExtent = width;
    paint.horizontal.sourceExtent = width;
    paint.horizontal.sourceLength = int(std::min<int64_t>(width, INT32_MAX));
    paint.vertical.destStart = top;
    paint.vertical.destExtent = height;
    paint.vertical.sourceExtent = height;
    paint.vertical.sourceLength = int(std::min<int64_t>(height, INT32_MAX));
    // There is no request here to carry a mode, so the process-wide word decides the dither.
    paint.dither = (getDisplayMode() & TK_DISPLAY_DITHER) != 0;
    return paintInto(dc, source, paint, rop);
}

}  // namespace tk
