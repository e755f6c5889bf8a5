// The one reader of the WBMP type-0 header: the decoder, the image object's
// inspection of WBMP files and the fuzz target all judge a file by it, so
// what the decoder refuses, inspection refuses too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wbmpformat {

enum class HeaderVerdict {
    // A picture the decoder reads.
    Accepted,
    // No byte, or the width or height field does not end inside the header
    // area (or inside the file, when the file is shorter).
    Incomplete,
    // Every field ends, but the type or the fixed header is not 0 (extension
    // headers are not read), or a side is 0 or less as a signed 32-bit value.
    Refused,
    // A well-formed header whose picture memory would pass the memory one
    // load may take (PictureLimits::loadMemoryBudget, well inside the 32
    // bits the picture memory's size is kept in): a file of a few bytes may
    // claim gigabytes.
    TooLarge,
};

struct WbmpHeader {
    HeaderVerdict verdict = HeaderVerdict::Incomplete;
    int type = -1;  // -1 when the bytes end before the field
    int fixedHeader = -1;
    // As accumulated, also from a field that does not end; 0 before a field.
    int32_t width = 0;
    int32_t height = 0;
    // The first byte after the height field, where the pixel rows begin.
    size_t rowsOffset = 0;

    bool accepted() const { return verdict == HeaderVerdict::Accepted; }
    // Type and fixed header are both 0: the sides were read as the format
    // places them.
    bool typeZero() const { return type == 0 && fixedHeader == 0; }
};

// Reads the header from the first `count` bytes of a file: the whole file,
// or at least its first kHeaderAreaBytes. Bytes beyond the header area are
// not looked at, so a caller may hand over any longer prefix it holds.
WbmpHeader readHeader(const uint8_t *bytes, size_t count);

// Bytes of the picture memory a header's sides take: the rows at the
// one-bit DIB's 4-byte stride, a DIB header and two colours.
uint64_t pictureBytesForSides(int32_t width, int32_t height);

}  // namespace wbmpformat
