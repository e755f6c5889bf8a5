// The general conversion path, shared by the converter's table of fast
// paths (row_converter.cpp) and the format code (pixel_format.cpp).
#pragma once

#include <cstdint>

#include "raster/pixel_format.h"

namespace raster {

// Pixels go through the working form this many at a time, on the stack.
constexpr int kChunk = 256;

void convertGeneral(const PixelFormat &from, const uint8_t *in, int fromX, const PixelFormat &to,
                    uint8_t *out, int toX, int count);

}  // namespace raster
