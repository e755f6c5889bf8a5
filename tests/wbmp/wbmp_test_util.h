// Helpers of the WBMP codec's tests: wide paths, the pixels of device
// bitmaps read back through the platform, and the pixels a WBMP file's
// rows describe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "afx_framework.h"
#include "win_types.h"

namespace wbmptest {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWhite = 0x00FFFFFF;
constexpr uint32_t kBlack = 0x00000000;

inline CStringT widePath(const std::string &path) { return CStringT(path.c_str()); }

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0x00RRGGBB, top row first
    bool operator==(const Pixels &other) const = default;
};

// The pixels of a device bitmap, read with GetDIBits as a top-down 32-bit
// DIB; empty when the bitmap cannot be read.
Pixels devicePixels(HBITMAP bitmap);
// Bits per pixel of a device bitmap as GetObject tells them; 0 on failure.
int deviceBitsPerPixel(HBITMAP bitmap);
// The pixels of packed one-bit rows of ceil(width / 8) bytes: a set bit is
// white, a clear bit black; the bits beyond the width are not pixels.
Pixels rowPixels(int width, int height, const Bytes &rows);

}  // namespace wbmptest
