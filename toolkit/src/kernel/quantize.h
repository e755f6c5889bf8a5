// Colour reduction for 1, 4 and 8-bit pictures: choosing a palette for a
// picture and mapping its pixels onto it.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/bitmap_store.h"

namespace tk {

struct ChosenPalette {
    std::vector<RGBQUAD> colors;
    // True when the picture has no other colours than these: its pixels map
    // onto them without error, so no error diffusion is needed.
    bool exact = false;
};

// At most maxColors (2, 16 or 256) entries for the picture. A picture with no
// more distinct colours gets exactly those. Otherwise: for 2 colours black
// and white (dithering renders tones better than two tinted averages), for
// more an optimized palette by variance-minimizing box splits of the colour
// cube (Wu's method).
ChosenPalette choosePalette(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
                            uint32_t maxColors);

// Writes the palette indices of src's pixels into `out` (a top-down bitmap of
// src's size at 1, 4 or 8 bits), with Floyd-Steinberg error diffusion unless
// the palette is exact.
void mapToPalette(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
                  const ChosenPalette &palette, const struct_TK_Bitmap *out,
                  BitmapMemory *outMemory);

// Writes gray levels of src's pixels into `out`, a top-down gray-ramp bitmap
// at 1, 4 or 8 bits; fewer than 256 levels are error-diffused.
void mapToGray(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
               const struct_TK_Bitmap *out, BitmapMemory *outMemory);

}  // namespace tk
