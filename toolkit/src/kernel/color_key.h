// A colour as a picture of a given depth holds it, for picking out the
// pixels of that colour: the transparent colour of a paint, the colour a
// region is made from.
#pragma once

#include <cstdint>

#include "kernel/bitmap_store.h"
#include "win_types.h"

namespace tk {

struct ColorKey {
    uint8_t blue = 0, green = 0, red = 0;
    // True when a pixel read as B, G, R, A has the key's colour.
    bool matches(const uint8_t *bgra) const {
        return bgra[0] == blue && bgra[1] == green && bgra[2] == red;
    }
};

// The colour as the picture would read after storing it: a 16-bit picture
// keeps five bits a channel, so a colour stands for every pixel that shows
// as it. Palette pictures compare their entries' colours.
ColorKey makeColorKey(const struct_TK_Bitmap *bitmap, COLORREF color);

}  // namespace tk
