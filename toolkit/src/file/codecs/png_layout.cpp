#include "file/codecs/png_layout.h"

#include <spng.h>

#include <cstring>
#include <utility>

#include "toolkit_records.h"

namespace tk {

namespace {

bool validDepth(uint8_t colorType, uint8_t bitDepth) {
    switch (colorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 ||
                   bitDepth == 16;
        case SPNG_COLOR_TYPE_INDEXED:
            return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        case SPNG_COLOR_TYPE_TRUECOLOR:
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return bitDepth == 8 || bitDepth == 16;
        default:
            return false;
    }
}

// Swaps the first and third channel of each pixel; channels are `channelBytes`
// wide and a pixel has `channels` of them.
void swapRedBlue(uint8_t *row, uint32_t width, size_t channels, size_t channelBytes) {
    const size_t pixelBytes = channels * channelBytes;
    for (uint32_t x = 0; x < width; ++x, row += pixelBytes) {
        for (size_t b = 0; b < channelBytes; ++b) std::swap(row[b], row[2 * channelBytes + b]);
    }
}

// The same for 8-bit RGBA, a pixel at a time as one word, which the compiler
// turns into vector code: most pictures with alpha take this road.
void swapRedBlue32(uint8_t *row, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, row += 4) {
        uint32_t pixel;
        std::memcpy(&pixel, row, 4);
        pixel = (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
        std::memcpy(row, &pixel, 4);
    }
}

// Widens packed 2-bit values (most significant first) to 4-bit ones in the
// same row, each multiplied by `scale`. It walks from the end: each output
// byte lies at or after the input byte it is made from, and both pixels of
// an output byte are read before it is written.
void widen2To4(uint8_t *row, uint32_t width, uint32_t scale) {
    for (uint32_t out = (width + 1) / 2; out-- > 0;) {
        const uint32_t first = out * 2;
        const uint8_t source = row[first / 4];
        const uint32_t high = (source >> (6 - 2 * (first % 4))) & 3u;
        const uint32_t low = first + 1 < width ? (source >> (4 - 2 * (first % 4))) & 3u : 0;
        row[out] = uint8_t((high * scale << 4) | low * scale);
    }
}

}  // namespace

bool choosePngLayout(uint8_t colorType, uint8_t bitDepth, bool transparency, int32_t requestedOrder,
                     PngLayout *layout) {
    if (!validDepth(colorType, bitDepth)) return false;
    const bool wide = bitDepth == 16;
    const int32_t colorOrder = requestedOrder == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR;
    const bool swap = colorOrder == TK_ORDER_BGR;
    PngLayout l;
    // With alpha, libspng delivers RGBA whatever the source; gray sources then
    // have equal red and blue and need no swap.
    auto withAlpha = [&](bool grayContent) {
        l.spngFormat = wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8;
        l.decodeFlags = SPNG_DECODE_TRNS;
        l.bitsPerPixel = wide ? 64 : 32;
        l.order = colorOrder;
        l.alpha = true;
        if (swap && !grayContent)
            l.fix = wide ? PngRowFix::swapRedBlue64 : PngRowFix::swapRedBlue32;
    };
    switch (colorType) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            if (transparency) {
                withAlpha(true);
            } else {
                // The file's own samples: packed rows of 1, 2 or 4 bits,
                // bytes, or host-order 16-bit words.
                l.spngFormat = SPNG_FMT_PNG;
                l.bitsPerPixel = bitDepth == 2 ? 4 : bitDepth;
                l.order = TK_ORDER_GRAY;
                if (bitDepth == 2) l.fix = PngRowFix::widenGray2To4;
            }
            break;
        case SPNG_COLOR_TYPE_TRUECOLOR:
            if (transparency) {
                withAlpha(false);
            } else {
                l.spngFormat = wide ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
                l.bitsPerPixel = wide ? 48 : 24;
                l.order = colorOrder;
                if (swap) l.fix = wide ? PngRowFix::swapRedBlue48 : PngRowFix::swapRedBlue24;
            }
            break;
        case SPNG_COLOR_TYPE_INDEXED:
            if (transparency) {
                withAlpha(false);
            } else {
                l.spngFormat = SPNG_FMT_PNG;
                l.bitsPerPixel = bitDepth == 2 ? 4 : bitDepth;
                l.order = TK_ORDER_BGR;
                l.palette = true;
                if (bitDepth == 2) l.fix = PngRowFix::widen2To4;
            }
            break;
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            withAlpha(true);
            break;
        default:  // SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
            withAlpha(false);
            break;
    }
    *layout = l;
    return true;
}

void fixPngRow(PngRowFix fix, uint8_t *row, uint32_t width) {
    switch (fix) {
        case PngRowFix::none:
            break;
        case PngRowFix::swapRedBlue24:
            swapRedBlue(row, width, 3, 1);
            break;
        case PngRowFix::swapRedBlue32:
            swapRedBlue32(row, width);
            break;
        case PngRowFix::swapRedBlue48:
            swapRedBlue(row, width, 3, 2);
            break;
        case PngRowFix::swapRedBlue64:
            swapRedBlue(row, width, 4, 2);
            break;
        case PngRowFix::widen2To4:
            widen2To4(row, width, 1);
            break;
        case PngRowFix::widenGray2To4:
            widen2To4(row, width, 5);  // 3 of 3 is 15 of 15
            break;
    }
}

}  // namespace tk
