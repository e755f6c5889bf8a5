/*
 * Turns the toolkit's paint calls into one scaled paint of the platform and its result back into a
 * toolkit status. A picture paint goes through preparePaint, after which the caller may add a
 * coverage to the request, and then paintPicture. Generated rows go straight to paintRows, which
 * needs no picture handle.
 */
#include "display/device_paint.h"

#include "display/display_mode.h"
#include "gdi/scaled_paint.h"
#include "kernel/handle_checks.h"

namespace tk {
namespace {

using platform_internal::PaintResult;

int statusOf(PaintResult result) {
    switch (result) {
        case PaintResult::Painted:
            return TK_SUCCESS;
        case PaintResult::NoMemory:
            return TK_ERR_NO_MEMORY;
        default:
            return TK_ERR_INVALID_PARAM;
    }
}

}  // namespace

int preparePaint(const struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                 const RECT *dest, const RECT *destClip, uint32_t rop, MemoryRef *memory,
                 PaintRequest *request) {
    const int status = requireBitmap(bitmap, memory);
    if (status != TK_SUCCESS) return status;
    // The rectangles are kept as pointers, so the caller's must outlive the request. The coverage
    // is left as it was, for the caller to set afterwards.
    request->source = source;
    request->sourceClip = sourceClip;
    request->dest = dest;
    request->destClip = destClip;
    request->rop = rop;
    return TK_SUCCESS;
}

int paintPicture(HDC dc, const struct_TK_Bitmap *bitmap, BitmapMemory *memory,
                 const PaintRequest &request) {
    // preparePaint lets a null destination through, and it is dereferenced just below.
    if (!request.dest) return TK_ERR_INVALID_PARAM;
    ScaleGeometry geometry;
    const int status = makeGeometry(bitmap, request.source, request.sourceClip, *request.dest,
                                    request.destClip, &geometry);
    if (status != TK_SUCCESS) return status;

    // Read once, so that filters and dithering follow the same word even if another thread changes
    // the mode meanwhile.
    const uint32_t displayMode = getDisplayMode();
    const ScaleMode mode = scaleModeOf(displayMode);
    platform_internal::ScaledPaint paint;
    paint.horizontal = geometry.horizontal;
    paint.vertical = geometry.vertical;
    paint.columnFilter =
        axisFilter(mode, geometry.horizontal.sourceExtent, geometry.horizontal.destExtent);
    paint.rowFilter =
        axisFilter(mode, geometry.vertical.sourceExtent, geometry.vertical.destExtent);
    paint.rop = request.rop;
    paint.coverage = request.coverage.any();
    paint.dither = (displayMode & TK_DISPLAY_DITHER) != 0;
    PictureRows rows(bitmap, memory, PictureRows::Layout::Bgr, request.coverage);
    return statusOf(platform_internal::paintScaled(dc, rows, paint));
}

int paintRows(HDC dc, platform_internal::ScaleSource &source, const RECT &dest, uint32_t rop,
              int64_t *skippedX, int64_t *skippedY) {
    // Equal edges pass and give an extent of 0; only inverted ones are refused.
    if (dest.right < dest.left || dest.bottom < dest.top) return TK_ERR_INVALID_PARAM;
    // Surfaces start at 0: the part of the rectangle before that never
    // shows, so the rows start where it could.
    const int64_t left = std::max<int64_t>(dest.left, 0), top = std::max<int64_t>(dest.top, 0);
    *skippedX = left - dest.left;
    *skippedY = top - dest.top;
    // A rectangle from -10 to 30 gives left 0, 10 skipped columns and width 30; one from -20 to -5
    // would give -5, raised to 0.
    const int64_t width = std::max<int64_t>(dest.right - left, 0);
    const int64_t height = std::max<int64_t>(dest.bottom - top, 0);
    platform_internal::ScaledPaint paint;
    paint.horizontal.destStart = left;
    paint.horizontal.destExtent = width;
    // Equal source and destination extents make the paint 1:1.
    paint.horizontal.sourceExtent = width;
    paint.horizontal.sourceLength = int(std::min<int64_t>(width, INT32_MAX));
    paint.vertical.destStart = top;
    paint.vertical.destExtent = height;
    paint.vertical.sourceExtent = height;
    paint.vertical.sourceLength = int(std::min<int64_t>(height, INT32_MAX));
    paint.rop = rop;
    paint.dither = (getDisplayMode() & TK_DISPLAY_DITHER) != 0;
    return statusOf(platform_internal::paintScaled(dc, source, paint));
}

}  // namespace tk
