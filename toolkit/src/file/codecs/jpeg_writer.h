// The JPEG writer, as the JPEG codec's registry entry names it.
#pragma once

#include <memory>
#include <vector>

#include "file/codecs/codec.h"

namespace tk::jpeg {

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

// The same file of a 24-bit picture, with the same settings, and a restart
// marker before every row of MCUs but the first: bands of a picture encoded
// apart this way join into the one scan of the whole (jpeg_bands.cpp).
int saveWithRowRestarts(const EncodeSource &source, int32_t qualityFactor, int32_t formatCode,
                        std::vector<uint8_t> &out);

// Opens the row encoder of JPEG files (jpeg_bands.cpp).
int openRows(const RowPicture &picture, std::unique_ptr<RowEncoder> *encoder);

}  // namespace tk::jpeg
