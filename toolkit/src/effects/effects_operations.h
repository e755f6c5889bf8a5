// The toolkit's real effects module: the effect paint (effect_paint.cpp) and
// the gradient fill (gradient_fill.cpp). The binding table (binding.cpp)
// points at these; library code reaches them only through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

// Effects of the effect paint.
enum : uint32_t {
    TK_EFFECT_IMMEDIATE = 1000,  // the picture appears at once, with no transition
};

int effectPaint(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t effect, int32_t grain,
                int32_t delay, int32_t passes, int32_t wandSize, int32_t steps, int32_t cycles,
                int32_t transparent, COLORREF transparentColor, COLORREF wandColor,
                uint32_t reserved, uint32_t rop);
// The same paint in the display mode given, which it takes in place of the
// process-wide word: it neither reads nor changes that word.
int effectPaintInMode(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *dest, const RECT *destClip, uint32_t effect, int32_t grain,
                      int32_t delay, int32_t passes, int32_t wandSize, int32_t steps,
                      int32_t cycles, int32_t transparent, COLORREF transparentColor,
                      COLORREF wandColor, uint32_t reserved, uint32_t rop, uint32_t displayMode);

// Gradient styles and the direction each runs from the first colour.
enum : uint32_t {
    TK_GRADIENT_LEFT_TO_RIGHT = 0,
    TK_GRADIENT_RIGHT_TO_LEFT = 1,
    TK_GRADIENT_TOP_TO_BOTTOM = 2,
    TK_GRADIENT_BOTTOM_TO_TOP = 3,
};

int gradientFill(HDC dc, const RECT *rect, uint32_t style, COLORREF first, COLORREF second,
                 uint32_t steps);

}  // namespace tk
