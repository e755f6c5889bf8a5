// Transformations and adjustments of the picture: its transparent colour.
#include "extImage.h"
#include "toolkit.h"

void extImage::SetTransColor(unsigned long color) {
    // Painting leaves the colour unpainted and saving turns it white.
    bitmap.Flags |= TK_BITMAP_TRANSPARENT;
    bitmap.TransparentColor = COLORREF(color);
}
