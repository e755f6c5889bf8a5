// The WBMP type-0 file layout and the sizes of the codec's picture memory,
// shared by the decoder, the encoder and the drawing code. Private to the
// codec: not installed with the public headers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_types.h"

namespace wbmpformat {

// The header area: type, fixed header, width and height all lie in the
// file's first bytes; a field that runs past them is refused.
constexpr size_t kHeaderAreaBytes = 20;
// A two-entry colour table (black, white) after a 40-byte DIB header.
constexpr uint32_t kDibHeaderBytes = 40;
constexpr uint32_t kColorCount = 2;
constexpr uint32_t kColorTableBytes = 4 * kColorCount;
// The largest value the encoder writes; two bytes of the multi-byte form.
constexpr LONG kMaxEncodedSide = 255;
// Bytes of one row as the file stores it: one bit a pixel, no padding.
inline uint64_t packedRowBytes(uint64_t width) { return (width + 7) / 8; }
// Bytes of one row of a one-bit DIB: padded to a multiple of 4.
inline uint64_t dibRowStride(uint64_t width) { return (width + 31) / 32 * 4; }

// Writes value (0..16383) in its shortest multi-byte form; returns the
// number of bytes written to out (1 or 2).
inline size_t writeMultiByte(uint32_t value, uint8_t *out) {
    if (value < 128) {
        out[0] = uint8_t(value);
        return 1;
    }
    out[0] = uint8_t(0x80 | (value >> 7));
    out[1] = uint8_t(value & 0x7F);
    return 2;
}

// Bytes of the picture memory that a header describes: the rows, the colour
// table and the DIB header, the size of a packed one-bit DIB.
inline uint64_t pictureMemoryBytes(const tagBITMAPINFOHEADER &header) {
    return uint64_t(header.biSizeImage) + 4 * uint64_t(header.biClrUsed) + header.biSize;
}

}  // namespace wbmpformat
