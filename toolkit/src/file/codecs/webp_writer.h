// The WebP writer, as the WebP codec's registry entry names it.
#pragma once

#include <vector>

#include "file/codecs/codec.h"

namespace tk::webp {

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

}  // namespace tk::webp
