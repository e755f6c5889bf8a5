// The picture's colours without touching its pixels: the transparent colour
// and the scaling of a colour by a percentage.
#include <cmath>

#include "extImage.h"

namespace {

// A channel times the factor, truncated toward zero and held to 0 .. 255.
BYTE scaledChannel(BYTE value, double factor) {
    const double product = std::trunc(double(value) * factor);
    if (product > 255) return 255;
    if (product < 0) return 0;
    return BYTE(product);
}

}  // namespace

void extImage::get_transcolor_fromnum(tagRGBQUAD &color, int percent) {
    const double factor = percent * 0.01;
    color.rgbRed = scaledChannel(color.rgbRed, factor);
    color.rgbGreen = scaledChannel(color.rgbGreen, factor);
    color.rgbBlue = scaledChannel(color.rgbBlue, factor);
}

void extImage::SetTransColor(unsigned long color) {
    bitmap.Flags |= TK_BITMAP_TRANSPARENT;
    bitmap.TransparentColor = COLORREF(color);
}
