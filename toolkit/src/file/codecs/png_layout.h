// How each kind of PNG picture becomes a toolkit picture: which libspng output
// format it is decoded to, the depth and order it is kept at, and what is done
// to each decoded row, in place, to reach the toolkit's layout.
//
// Gray pictures of 1 to 8 bits become 8-bit gray and 16-bit gray stays 16-bit
// gray. Palette pictures keep their indices (2-bit indices widened to 4 bits).
// Colour stays at 8 or 16 bits per channel. Pictures with alpha, or with a
// transparency chunk, become 32 or 64 bits with alpha.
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
