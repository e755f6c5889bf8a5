// Painting through the one scaler into what a device context paints into:
// the screen, a window or the bitmap selected into a memory DC. StretchDIBits
// paints DIBs this way, and the imaging toolkit paints its pictures so.
#pragma once

#include "gdi/scaler.h"
#include "gdi/stretch_axis.h"
#include "gdi/surface.h"
#include "win_types.h"

namespace platform_internal {

struct ScaledPaint {
    // The two axes; their destination lengths are the surface's, set here.
    AxisRequest horizontal;
    AxisRequest vertical;
    AxisFilter columnFilter = AxisFilter::Nearest;
    AxisFilter rowFilter = AxisFilter::Nearest;
    DWORD rop = SRCCOPY;  // isSupportedRop
    // The source's fourth byte is a coverage: B, G and R are premultiplied by
    // it, and destination pixels of a coverage under 128 are left as they are.
    bool coverage = false;
    // Ordered dither where the surface holds colour-table indices.
    bool dither = false;
};

enum class PaintResult {
    Painted,     // also when nothing lay inside the surface
    BadContext,  // the context is not live
    BadRop,      // a raster operation that is not supported
    NoMemory,
};

PaintResult paintScaled(HDC dc, ScaleSource &source, const ScaledPaint &paint);
// The same into a surface the caller holds.
PaintResult paintScaledInto(Surface &target, ScaleSource &source, ScaledPaint paint);

}  // namespace platform_internal
