// Windows bitmap files built byte by byte for the reader's tests.
#pragma once

#include <cstdint>
#include <vector>

namespace tktest {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void put32(Bytes &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

struct BmpFields {
    int32_t width = 1;
    int32_t height = 1;  // negative: top row first
    uint16_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t infoSize = 40;         // 12 for the OS/2 core header
    uint32_t colorsUsed = 0;        // written into the header as given
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries, written as stored
    std::vector<uint32_t> masks;    // written after a 40-byte header, or inside a larger one
    Bytes pixels;                   // everything after the colour table
    int64_t dataOffset = -1;        // -1: right after the colour table
};

inline Bytes buildBmp(const BmpFields &fields) {
    const bool core = fields.infoSize == 12;
    const size_t entrySize = core ? 3 : 4;
    const size_t masksAfter = fields.infoSize == 40 ? fields.masks.size() * 4 : 0;
    const size_t tableEnd = 14 + fields.infoSize + masksAfter + fields.palette.size() * entrySize;
    const uint32_t offset =
        fields.dataOffset >= 0 ? uint32_t(fields.dataOffset) : uint32_t(tableEnd);
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, uint32_t(tableEnd + fields.pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, fields.infoSize);
    if (core) {
        put16(out, uint32_t(fields.width));
        put16(out, uint32_t(fields.height));
        put16(out, 1);
        put16(out, fields.bitCount);
    } else {
        put32(out, uint32_t(fields.width));
        put32(out, uint32_t(fields.height));
        put16(out, 1);
        put16(out, fields.bitCount);
        put32(out, fields.compression);
        put32(out, 0);     // image size: not relied on
        put32(out, 2835);  // 72 dots per inch
        put32(out, 2835);
        put32(out, fields.colorsUsed);
        put32(out, 0);
        const size_t headerEnd = 14 + fields.infoSize;
        if (fields.infoSize > 40)
            for (uint32_t mask : fields.masks) put32(out, mask);
        while (out.size() < headerEnd) out.push_back(0);
        if (fields.infoSize == 40)
            for (uint32_t mask : fields.masks) put32(out, mask);
    }
    for (uint32_t c : fields.palette) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
    return out;
}

}  // namespace tktest
