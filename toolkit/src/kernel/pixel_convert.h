// Pixel-format conversion between toolkit bitmaps: rows through the raster
// library's one row converter (a table of fast paths over one general path
// that is always correct), palettes chosen and indices mapped here.
#pragma once

#include <cstdint>

#include "kernel/bitmap_store.h"

namespace tk {

// Gives `dst` a new top-down bitmap holding `src`'s picture at the given
// depth and colour order. Colour pictures going to 1, 4 or 8 bits get an
// optimized palette with Floyd-Steinberg error diffusion (gray order: a gray
// ramp). `dst` may be `src` itself (the conversion is then made in place).
int convertBitmap(struct_TK_Bitmap *dst, const struct_TK_Bitmap *src, int32_t bitsPerPixel,
                  int32_t order);

// One displayed row (0 = top) of the picture as 8-bit B, G, R, A quadruples
// (alpha 255 for pictures without alpha); `out` holds Width * 4 bytes.
void readRowBGRA(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y, uint8_t *out);

}  // namespace tk
