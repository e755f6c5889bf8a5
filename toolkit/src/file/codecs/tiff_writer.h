// The TIFF writer, as the TIFF codec's registry entry names it.
#pragma once

#include <span>
#include <vector>

#include "file/codecs/codec.h"

namespace tk::tiff {

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);
// Every frame of a frame list as a page of its own.
int saveFrames(std::span<const struct_TK_Bitmap> frames, int32_t qualityFactor,
               const PictureMetadata *metadata, std::vector<uint8_t> &out);

}  // namespace tk::tiff
