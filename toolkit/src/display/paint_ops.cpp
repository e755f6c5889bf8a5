// Display module: the plain paint and the region paint.
#include "display/device_paint.h"
#include "display/display_operations.h"

namespace tk {
namespace {

// The plain paint in the display mode given; with `throughRegion`, only the
// pixels inside the picture's paint region (a picture without one is
// painted whole).
int paintWhole(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
               const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t displayMode,
               bool throughRegion) {
    MemoryRef memory;
    PaintRequest request;
    const int status =
        preparePaint(bitmap, source, sourceClip, dest, destClip, rop, &memory, &request);
    if (status != TK_SUCCESS) return status;
    request.displayMode = displayMode;
    if (throughRegion) request.coverage.region = memory->region.get();
    return paintPicture(dc, bitmap, memory, request);
}

}  // namespace

int paintBitmap(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop) {
    return paintWhole(dc, bitmap, source, sourceClip, dest, destClip, rop, getDisplayMode(), false);
}

int paintRegion(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop) {
    return paintWhole(dc, bitmap, source, sourceClip, dest, destClip, rop, getDisplayMode(), true);
}

int paintBitmapInMode(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t displayMode) {
    return paintWhole(dc, bitmap, source, sourceClip, dest, destClip, rop, displayMode, false);
}

int paintRegionInMode(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t displayMode) {
    return paintWhole(dc, bitmap, source, sourceClip, dest, destClip, rop, displayMode, true);
}

}  // namespace tk
