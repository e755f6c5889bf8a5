// Quarter turns of 24 and 32-bit pictures in blocks of 4 x 4 pixels with
// the processor's vector instructions, where it has them. The tiled
// pixel-by-pixel turn (quarter_turn.cpp) is always right and does the rest.
#pragma once

#include <cstdint>

#include "kernel/geometry.h"

namespace tk {

// The part of the destination, from its top-left corner, that the blocks
// have written.
struct TurnedArea {
    int32_t rows = 0;
    int32_t columns = 0;
};

// Writes the whole blocks of `src` turned by a quarter into `dst`; returns
// an empty area for depths or processors it does not serve.
TurnedArea turnQuarterBlocks(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst,
                             int32_t bitsPerPixel, bool clockwise);

}  // namespace tk
