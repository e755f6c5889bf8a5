// The GIF writer, as the GIF codec's registry entry names it.
#pragma once

#include <vector>

#include "file/codecs/codec.h"

namespace tk::gif {

// 1, 2, 4 and 8 bits of palette indices (2 bits arrive as 8-bit indices
// into at most four colours); GIF holds nothing deeper.
bool writesDepth(int32_t bitsPerPixel);
int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

}  // namespace tk::gif
