// How each kind of PNG picture becomes a toolkit picture: which libspng output
// format it is decoded to, the depth and order it is kept at, and what is done
// to each decoded row, in place, to reach the toolkit's layout.
//
// Pictures keep their own depth: gray of 1, 4, 8 and 16 bits stays gray of
// that depth, palette pictures keep their indices, and the 2-bit kinds,
// which a bitmap cannot hold, are widened to 4 bits (gray levels 0..3 become
// 0, 5, 10, 15 of 15; indices keep their values). Colour stays at 8 or 16
// bits per channel. Pictures with alpha, or with a transparency chunk,
// become 32 or 64 bits with alpha.
#pragma once

#include <cstdint>

namespace tk {

enum class PngRowFix : uint8_t {
    none,
    swapRedBlue24,  // RGB, 8 bits per channel
    swapRedBlue32,  // RGBA, 8 bits per channel
    swapRedBlue48,  // RGB, 16 bits per channel
    swapRedBlue64,  // RGBA, 16 bits per channel
    widen2To4,      // 2-bit palette indices to 4-bit ones
    widenGray2To4,  // 2-bit gray levels to 4-bit ones
};

struct PngLayout {
    int spngFormat = 0;   // SPNG_FMT_*
    int decodeFlags = 0;  // SPNG_DECODE_*
    int32_t bitsPerPixel = 0;
    int32_t order = 0;     // TK_ORDER_*
    bool palette = false;  // rows hold indices into the file's palette
    bool alpha = false;    // pixels carry alpha
    PngRowFix fix = PngRowFix::none;
};

// The layout for a picture of that colour type and bit depth; `transparency`
// tells whether the file's transparency chunk makes some pixels see-through.
// False for combinations PNG does not define.
bool choosePngLayout(uint8_t colorType, uint8_t bitDepth, bool transparency, int32_t requestedOrder,
                     PngLayout *layout);

// Turns one row as libspng delivered it into the toolkit's layout. The row
// holds `width` pixels and has room for them at the layout's depth.
void fixPngRow(PngRowFix fix, uint8_t *row, uint32_t width);

}  // namespace tk
