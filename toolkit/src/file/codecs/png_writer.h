// The PNG writer, as the PNG codec's registry entry names it.
#pragma once

#include <memory>
#include <vector>

#include "file/codecs/codec.h"

namespace tk::png {

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

// Opens the row encoder of PNG files: 24-bit colour, compressed in bands
// as the rows come.
int openRows(const RowPicture &picture, std::unique_ptr<RowEncoder> *encoder);

}  // namespace tk::png
