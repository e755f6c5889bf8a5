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

struct BmpSpec {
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

inline Bytes buildBmp(const BmpSpec &spec) {
    const bool core = spec.infoSize == 12;
    const size_t entrySize = core ? 3 : 4;
    const size_t masksAfter = spec.infoSize == 40 ? spec.masks.size() * 4 : 0;
    const size_t tableEnd = 14 + spec.infoSize + masksAfter + spec.palette.size() * entrySize;
    const uint32_t offset = spec.dataOffset >= 0 ? uint32_t(spec.dataOffset) : uint32_t(tableEnd);
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    put32(out, uint32_t(tableEnd + spec.pixels.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, spec.infoSize);
    if (core) {
        put16(out, uint32_t(spec.width));
        put16(out, uint32_t(spec.height));
        put16(out, 1);
        put16(out, spec.bitCount);
    } else {
        put32(out, uint32_t(spec.width));
        put32(out, uint32_t(spec.height));
        put16(out, 1);
        put16(out, spec.bitCount);
        put32(out, spec.compression);
        put32(out, 0);     // image size: not relied on
        put32(out, 2835);  // 72 dots per inch
        put32(out, 2835);
        put32(out, spec.colorsUsed);
        put32(out, 0);
        const size_t headerEnd = 14 + spec.infoSize;
        if (spec.infoSize > 40)
            for (uint32_t mask : spec.masks) put32(out, mask);
        while (out.size() < headerEnd) out.push_back(0);
        if (spec.infoSize == 40)
            for (uint32_t mask : spec.masks) put32(out, mask);
    }
    for (uint32_t c : spec.palette) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        if (!core) out.push_back(0);
    }
    out.insert(out.end(), spec.pixels.begin(), spec.pixels.end());
    return out;
}

}  // namespace tktest
