// Display module: the plain paint and the region paint.
#include "display/device_paint.h"
#include "display/display_operations.h"

namespace tk {
namespace {

// The plain paint; with `throughRegion`, only the pixels inside the
// picture's paint region (a picture without one is painted whole).
int paintWhole(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
               const RECT *dest, const RECT *destClip, uint32_t rop, bool throughRegion) {
    MemoryRef memory;
    PaintRequest request;
    const int status =
        preparePaint(bitmap, source, sourceClip, dest, destClip, rop, &memory, &request);
    if (status != TK_SUCCESS) return status;
    if (throughRegion) request.coverage.region = memory->region.get();
    return paintPicture(dc, bitmap, memory, request);
}

}  // namespace

int paintBitmap(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop) {
    return paintWhole(dc, bitmap, source, sourceClip, dest, destClip, rop, false);
}

int paintRegion(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop) {
    return paintWhole(dc, bitmap, source, sourceClip, dest, destClip, rop, true);
}

}  // namespace tk
