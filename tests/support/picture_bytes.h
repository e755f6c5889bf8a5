// Picture files built byte by byte for tests.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A bottom-up 24-bit BMP file whose pixel (x, y) (y = 0 the top row) is
// (red, green, blue) = (x * 7, y * 5, x + y), each modulo 256.
std::vector<uint8_t> makeBmp24(int width, int height);
uint32_t bmp24ExpectedRgb(int x, int y);  // 0x00RRGGBB

// A WBMP type-0 file with the given rows (ceil(width / 8) bytes each).
std::vector<uint8_t> makeWbmp(int width, int height, const std::vector<uint8_t> &rows);

}  // namespace testsupport
