// StretchDIBits: checks the call, works out both axis mappings and paints.
#include <algorithm>

#include "gdi/dib_header.h"
#include "gdi/gdi_objects.h"
#include "gdi/span_writer.h"
#include "gdi/stretch_axis.h"
#include "gdi/stretch_render.h"
#include "win_gdi.h"

using namespace platform_internal;

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void *bits, const BITMAPINFO *info, UINT usage,
                  DWORD rop) {
    if (!bits || !info || !isSupportedRop(rop)) return GDI_ERROR;

    std::shared_ptr<Surface> target;
    int stretchMode;
    std::vector<PALETTEENTRY> palette;
    {
        std::lock_guard lock(platformMutex());
        auto context = findDc(dc);
        if (!context) return GDI_ERROR;
        target = dcSurface(*context);
        if (!target) return GDI_ERROR;
        stretchMode = context->stretchMode;
        if (usage == DIB_PAL_COLORS && context->palette) {
            try {
                palette = context->palette->entries;
            } catch (const std::bad_alloc &) {
                return GDI_ERROR;
            }
        }
    }

    DibLayout layout;
    if (!readDibLayout(info, usage, &palette, DibTable::Read, layout)) return GDI_ERROR;
    if (destWidth == 0 || destHeight == 0 || srcWidth == 0 || srcHeight == 0) return 0;

    // Source positions count from the DIB's first row in memory: from the
    // bottom of a bottom-up DIB. In view coordinates (0 at the top) the edge
    // shown at yDest is then the far end of the source rows.
    AxisRequest horizontal;
    horizontal.destStart = xDest;
    horizontal.destExtent = destWidth;
    horizontal.sourceStart = xSrc;
    horizontal.sourceExtent = srcWidth;
    horizontal.sourceLength = layout.width;
    horizontal.destLength = target->width;

    AxisRequest vertical;
    vertical.destStart = yDest;
    vertical.destExtent = destHeight;
    if (layout.topDown) {
        vertical.sourceStart = ySrc;
        vertical.sourceExtent = srcHeight;
    } else {
        vertical.sourceStart = int64_t(layout.height) - ySrc - srcHeight;
        vertical.sourceExtent = srcHeight;
    }
    vertical.sourceLength = layout.height;
    vertical.destLength = target->height;

    const bool halftone = stretchMode == HALFTONE;
    const AxisFilter columnFilter =
        halftone ? halftoneFilter(srcWidth, destWidth) : AxisFilter::Nearest;
    const AxisFilter rowFilter =
        halftone ? halftoneFilter(srcHeight, destHeight) : AxisFilter::Nearest;

    AxisMapping columns, rows;
    if (!buildAxisMapping(horizontal, columnFilter, columns) ||
        !buildAxisMapping(vertical, rowFilter, rows))
        return GDI_ERROR;

    DibSource source{static_cast<const uint8_t *>(bits), &layout};
    if (!renderStretch(source, *target, columns, rows, rop)) return GDI_ERROR;

    // The number of source rows inside the DIB.
    const int64_t lo = std::max<int64_t>(0, std::min<int64_t>(ySrc, int64_t(ySrc) + srcHeight));
    const int64_t hi =
        std::min<int64_t>(layout.height, std::max<int64_t>(ySrc, int64_t(ySrc) + srcHeight));
    return hi > lo ? int(hi - lo) : 0;
}
