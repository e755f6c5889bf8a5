// Processing module: red-eye removal inside the paint region.
#include <algorithm>

#include "processing/picture_passes.h"
#include "processing/processing_operations.h"

namespace tk {

int redEye(struct_TK_Bitmap *bitmap, COLORREF replacement, int32_t threshold, int32_t lightness) {
    if (threshold < 0 || threshold > 255 || lightness < 0) return TK_ERR_INVALID_PARAM;
    const uint32_t redFloor = uint32_t(threshold) * 257u;
    // The replacement shaded by a pixel's gray level (both on the 16-bit
    // scale) at `lightness` percent.
    const double shade = double(lightness) / 100.0 / 65535.0;
    const double blue = GetBValue(replacement) * 257.0, green = GetGValue(replacement) * 257.0,
                 red = GetRValue(replacement) * 257.0;
    return changeColors(
        bitmap,
        [=](uint16_t *bgra, int32_t count) {
            for (int32_t i = 0; i < count; ++i, bgra += 4) {
                const uint32_t b = bgra[0], g = bgra[1], r = bgra[2];
                // Red by a clear margin: above the floor and more than one
                // and a half times each other channel.
                if (r <= redFloor || 2 * r <= 3 * std::max(g, b)) continue;
                const double level = double(luma16(r, g, b)) * shade;
                bgra[0] = clampChannel(blue * level);
                bgra[1] = clampChannel(green * level);
                bgra[2] = clampChannel(red * level);
            }
        },
        true);
}

}  // namespace tk
