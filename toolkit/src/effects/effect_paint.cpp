// Effects module: the effect paint. Of the toolkit's effects only the
// immediate one is built: the picture appears at once. The parameters of
// the transitions (grain, delay, passes, wand size, steps, cycles and the
// wand colour) therefore have nothing to act on.
#include "display/device_paint.h"
#include "display/display_operations.h"
#include "effects/effects_operations.h"
#include "kernel/color_key.h"

namespace tk {

int effectPaintInMode(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *dest, const RECT *destClip, uint32_t effect, int32_t /*grain*/,
                      int32_t /*delay*/, int32_t /*passes*/, int32_t /*wandSize*/,
                      int32_t /*steps*/, int32_t /*cycles*/, int32_t transparent,
                      COLORREF transparentColor, COLORREF /*wandColor*/, uint32_t /*reserved*/,
                      uint32_t rop, uint32_t displayMode) {
    MemoryRef memory;
    PaintRequest request;
    const int status =
        preparePaint(bitmap, source, sourceClip, dest, destClip, rop, &memory, &request);
    if (status != TK_SUCCESS) return status;
    if (effect != TK_EFFECT_IMMEDIATE) return TK_ERR_INVALID_PARAM;
    // 1: pixels of the transparent colour are left unpainted; 0: all are painted.
    if (transparent != 0 && transparent != 1) return TK_ERR_INVALID_PARAM;
    request.displayMode = displayMode;
    const ColorKey key = makeColorKey(bitmap, transparentColor);
    if (transparent == 1) request.coverage.transparent = &key;
    return paintPicture(dc, bitmap, memory, request);
}

int effectPaint(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t effect, int32_t grain,
                int32_t delay, int32_t passes, int32_t wandSize, int32_t steps, int32_t cycles,
                int32_t transparent, COLORREF transparentColor, COLORREF wandColor,
                uint32_t reserved, uint32_t rop) {
    return effectPaintInMode(dc, bitmap, source, sourceClip, dest, destClip, effect, grain, delay,
                             passes, wandSize, steps, cycles, transparent, transparentColor,
                             wandColor, reserved, rop, getDisplayMode());
}

}  // namespace tk
