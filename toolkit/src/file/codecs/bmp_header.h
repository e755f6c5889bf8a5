// The headers of a Windows bitmap file: the 14-byte file header, one of the
// information headers (OS/2 core 12 bytes, 40, 52, 56, OS/2 2.x 64, 108 and
// 124 bytes), the channel masks and the colour table.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codecs/codec.h"
#include "win_types.h"

namespace tk::bmp {

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;
constexpr size_t kCoreHeaderSize = 12;

// Compression kinds beyond the platform's BI_* values.
constexpr uint32_t kAlphaBitfields = 6;

// Little-endian fields.
inline uint16_t read16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t read32(const uint8_t *p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

struct ChannelMasks {
    uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct Header {
    int32_t width = 0;
    int32_t height = 0;  // always positive; topDown tells the row order
    bool topDown = false;
    uint16_t bitCount = 0;
    uint32_t compression = BI_RGB;
    uint32_t dataOffset = 0;       // where the pixel data starts (may lie past the end)
    ChannelMasks masks;            // 16 and 32 bits per pixel
    std::vector<RGBQUAD> palette;  // 1, 4 and 8 bits per pixel
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;

    // Depth of the decoded picture: 1/4/8 palette, 24 BGR, or 32 BGRA when
    // the file gives the pixels an alpha channel.
    int32_t decodedDepth() const;
};

// Reads and checks the headers. TK_ERR_FILE_FORMAT for what the reader does
// not know (header sizes, bit counts, compressions), TK_ERR_FILE_CORRUPT for
// impossible values (sizes of 0 or less, a data offset inside the headers,
// no room for a colour table, run-length rows stored top first),
// TK_ERR_INCOMPLETE when the file ends inside the headers or the colour
// table. Picture sizes are not checked
// against the limits here: that is the allocation's job.
int parseHeader(ByteSpan bytes, Header *header);

bool startsLikeBmp(ByteSpan bytes);

}  // namespace tk::bmp
