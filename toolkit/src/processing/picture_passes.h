// The two ways the processing operations visit a picture, for every depth:
// colour changes (each pixel's new colour depends on its colour alone) and
// filters (each pixel's new colour depends on its neighbours).
#pragma once

#include <cstdint>
#include <functional>

#include "kernel/bitmap_store.h"

namespace tk {

// Changes `count` pixels of B, G, R, A with 16-bit channels in place. Alpha
// is the picture's own and is written back as the change leaves it.
using SpanChange = std::function<void(uint16_t *bgra, int32_t count)>;

// Applies the change to the picture in place. Colour palettes change their
// entries; gray pictures with a palette take the nearest gray of each
// changed level. With `insideRegion` and a paint region only the pixels
// inside the region change (a palette picture then maps them onto its
// palette, adding new colours while it has free entries).
int changeColors(struct_TK_Bitmap *bitmap, const SpanChange &change, bool insideRegion);

// Writes the filtered picture of `src` into `out`, a zeroed picture of the
// same size, depth and order; neither is a palette picture.
using PictureFilter = std::function<void(const struct_TK_Bitmap *src, BitmapMemory *srcMemory,
                                         const struct_TK_Bitmap *out, BitmapMemory *outMemory)>;

// Filters the picture into new memory that the handle takes over, keeping
// its flags, colours and paint region. Palette pictures are filtered as
// 24-bit pictures and brought back to their depth (an optimized palette with
// error diffusion; gray pictures stay gray).
int filterPicture(struct_TK_Bitmap *bitmap, const PictureFilter &filter);

// The displayed row y (0 = top) as B, G, R, A with 16-bit channels.
void readRow16(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y, uint16_t *bgra);
void writeRow16(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y,
                const uint16_t *bgra);

// A 16-bit channel value from a real number, rounded and clamped.
inline uint16_t clampChannel(double value) {
    if (!(value > 0)) return 0;  // NaN as well
    if (value >= 65535.0) return 65535;
    return uint16_t(value + 0.5);
}

// Gray level of a 16-bit colour, the same weights as 8-bit gray.
inline uint32_t luma16(uint32_t red, uint32_t green, uint32_t blue) {
    return (red * 77 + green * 150 + blue * 29 + 128) >> 8;
}

}  // namespace tk
