// Display module: the plain paint and the region paint.
#include "display/device_paint.h"
#include "display/display_operations.h"
#include "kernel/handle_checks.h"

namespace tk {

int paintBitmap(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    PaintRequest request;
    request.source = source;
    request.sourceClip = sourceClip;
    request.dest = dest;
    request.destClip = destClip;
    request.rop = rop;
    return paintPicture(dc, bitmap, memory, request);
}

int paintRegion(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    PaintRequest request;
    request.source = source;
    request.sourceClip = sourceClip;
    request.dest = dest;
    request.destClip = destClip;
    request.rop = rop;
    // A picture without a paint region is painted whole.
    request.coverage.region = memory->region.get();
    return paintPicture(dc, bitmap, memory, request);
}

}  // namespace tk
