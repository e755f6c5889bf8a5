/*
 * Assembles small BMP and WBMP files in memory, with little-endian fields for the first and
 * variable-length sizes for the second.
 */
#include "picture_bytes.h"

namespace testsupport {

namespace {

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Collects 7-bit groups from the low end and emits them highest first, with the top bit set on all
// but the last. 200 becomes 0x81 0x48, and zero still yields one byte.
void putMultiByte(std::vector<uint8_t> &out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0) out.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

}  // namespace

uint32_t bmp24ExpectedRgb(int x, int y) {
    const uint32_t r = uint32_t(x * 7) & 0xFF, g = uint32_t(y * 5) & 0xFF,
                   b = uint32_t(x + y) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

std::vector<uint8_t> makeBmp24(int width, int height) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t imageSize = stride * uint32_t(height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + imageSize);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);
    put32(out, imageSize);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    // The positive height in the header means bottom-up storage, so the last row is written first.
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = bmp24ExpectedRgb(x, row);
            out.push_back(uint8_t(rgb));
            out.push_back(uint8_t(rgb >> 8));
            out.push_back(uint8_t(rgb >> 16));
        }
        for (uint32_t pad = uint32_t(width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> makeWbmp(int width, int height, const std::vector<uint8_t> &rows) {
    // The two zeros are the type and the fixed header byte, which precede the sizes.
    std::vector<uint8_t> out{0, 0};
    putMultiByte(out, uint32_t(width));
    putMultiByte(out, uint32_t(height));
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

}  // namespace testsupport
