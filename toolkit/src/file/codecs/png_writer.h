// The PNG writer, as the PNG codec's registry entry names it.
#pragma once

#include <vector>

#include "file/codecs/codec.h"

namespace tk::png {

// 1, 2, 4 and 8 bits as palette or gray pictures (2 bits always with a
// palette), 16-bit gray, 24 and 48-bit colour, 32 and 64-bit colour with
// alpha.
bool writesDepth(int32_t bitsPerPixel);
int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

}  // namespace tk::png
