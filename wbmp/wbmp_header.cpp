// Reading the WBMP type-0 header: type, fixed header, width and height, the
// sides as multi-byte integers inside the file's first bytes.
#include "internal/wbmp_header.h"

#include "internal/wbmp_format.h"
#include "picture_limits.h"

namespace wbmpformat {

namespace {

// Reads one multi-byte integer from bytes[*pos, count): seven bits a byte,
// most significant group first, the top bit set on every byte but the last.
// The value is kept in 32 bits; groups that no longer fit fall off the top,
// as in a signed 32-bit accumulator (done unsigned so that it is defined).
// *value receives what was accumulated even when the field runs out; the
// result tells whether the field ended inside the bytes.
bool readMultiByte(const uint8_t *bytes, size_t count, size_t *pos, int32_t *value) {
    uint32_t accumulated = 0;
    bool ended = false;
    while (*pos < count && !ended) {
        const uint8_t byte = bytes[(*pos)++];
        accumulated = accumulated * 128u + uint32_t(byte & 0x7F);
        ended = (byte & 0x80) == 0;
    }
    *value = int32_t(accumulated);
    return ended;
}

}  // namespace

uint64_t pictureBytesForSides(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    return dibRowStride(uint64_t(width)) * uint64_t(height) + kDibHeaderBytes + kColorTableBytes;
}

WbmpHeader readHeader(const uint8_t *bytes, size_t count) {
    WbmpHeader header;
    const size_t area = count < kHeaderAreaBytes ? count : kHeaderAreaBytes;
    if (area >= 1) header.type = bytes[0];
    if (area >= 2) header.fixedHeader = bytes[1];
    if (area < 2) return header;

    size_t pos = 2;
    const bool widthEnds = readMultiByte(bytes, area, &pos, &header.width);
    const bool heightEnds = widthEnds && readMultiByte(bytes, area, &pos, &header.height);
    if (!heightEnds) return header;
    header.rowsOffset = pos;

    if (!header.typeZero() || header.width <= 0 || header.height <= 0)
        header.verdict = HeaderVerdict::Refused;
    else if (pictureBytesForSides(header.width, header.height) > PictureLimits::loadMemoryBudget)
        header.verdict = HeaderVerdict::TooLarge;
    else
        header.verdict = HeaderVerdict::Accepted;
    return header;
}

}  // namespace wbmpformat
