#include "kernel/color_key.h"

#include "kernel/pixel_rows.h"

namespace tk {

ColorKey makeColorKey(const struct_TK_Bitmap *bitmap, COLORREF color) {
    uint8_t bgra[4] = {GetBValue(color), GetGValue(color), GetRValue(color), 255};
    if (!isPaletteDepth(bitmap->BitsPerPixel)) {
        // One pixel written at the picture's depth and read back.
        uint8_t stored[8] = {};
        writeSpanBGRA(stored, bitmap->BitsPerPixel, bitmap->Order, 0, 1, bgra);
        BitmapMemory none;
        readSpanBGRA(bitmap, &none, stored, 0, 1, bgra);
    }
    return ColorKey{bgra[0], bgra[1], bgra[2]};
}

}  // namespace tk
