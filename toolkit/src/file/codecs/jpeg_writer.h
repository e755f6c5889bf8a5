// The JPEG writer, as the JPEG codec's registry entry names it.
#pragma once

#include <vector>

#include "file/codecs/codec.h"

namespace tk::jpeg {

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

}  // namespace tk::jpeg
