// Files of many tiny frames, written byte by byte: how a frame list grows
// with the number of frames shows in these (a GIF of 65535 frames is 1.5 MB,
// a TIFF of 65535 pages 7.6 MB). Shared by the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace tktest {

namespace manydetail {

inline void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace manydetail

// A GIF of `count` frames on a 1 x 1 screen (black and white), each a
// control block of 100 ms and the one pixel, white.
inline std::vector<uint8_t> manyFrameGif(uint32_t count) {
    std::vector<uint8_t> out = {'G',  'I', 'F', '8', '9', 'a', 1,   0,   1,  0,
                                0x80, 0,   0,   0,   0,   0,   255, 255, 255};
    const uint8_t frame[] = {0x21, 0xF9, 4,    0,    10, 0, 0, 0,        // control block
                             0x2C, 0,    0,    0,    0,  1, 0, 1, 0, 0,  // 1 x 1 at (0, 0)
                             2,    2,    0x4C, 0x01, 0};                 // clear, 1, end
    out.reserve(out.size() + size_t(count) * sizeof(frame) + 1);
    for (uint32_t i = 0; i < count; ++i) out.insert(out.end(), frame, frame + sizeof(frame));
    out.push_back(0x3B);
    return out;
}

// A little-endian TIFF of `count` pages of one 8-bit gray pixel (the page's
// number), each page's directory followed by its pixel; with `loopBack` the
// last directory links back to the first.
inline std::vector<uint8_t> manyPageTiff(uint32_t count, bool loopBack = false) {
    using manydetail::put16;
    using manydetail::put32;
    constexpr uint32_t kEntries = 9, kPage = 2 + kEntries * 12 + 4 + 2;
    std::vector<uint8_t> out = {'I', 'I', 42, 0};
    put32(out, 8);
    out.reserve(8 + size_t(count) * kPage);
    for (uint32_t page = 0; page < count; ++page) {
        const uint32_t start = 8 + page * kPage;
        const uint32_t pixel = start + kPage - 2;
        put16(out, kEntries);
        // Width, length, bits, compression, photometric, strip offset,
        // samples, rows per strip, strip byte count.
        const uint32_t entries[kEntries][3] = {{256, 4, 1}, {257, 4, 1}, {258, 3, 8},
                                               {259, 3, 1}, {262, 3, 1}, {273, 4, pixel},
                                               {277, 3, 1}, {278, 4, 1}, {279, 4, 1}};
        for (const auto &e : entries) {
            put16(out, e[0]);
            put16(out, e[1]);
            put32(out, 1);
            put32(out, e[2]);
        }
        put32(out, page + 1 < count ? start + kPage : loopBack ? 8 : 0);
        put16(out, page & 0xFF);
    }
    return out;
}

}  // namespace tktest
