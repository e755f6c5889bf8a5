// One colour as a pixel of a bitmap's depth, and spans of a row filled with
// it: filling a bitmap, and the uncovered parts of a turned picture.
#pragma once

#include <cstdint>

#include "kernel/bitmap_store.h"

namespace tk {

struct FillPattern {
    int32_t bitsPerPixel = 0;
    uint32_t index = 0;     // palette depths: the entry nearest to the colour
    uint8_t bytes[8] = {};  // other depths: one opaque pixel of the colour
};

// The colour as a pixel of the bitmap's depth and order.
FillPattern fillPatternFor(const struct_TK_Bitmap *bitmap, const BitmapMemory *memory,
                           COLORREF color);

// Fills pixels [x0, x1) of one row with the pattern.
void fillSpan(uint8_t *row, const FillPattern &pattern, int32_t x0, int32_t x1);

}  // namespace tk
