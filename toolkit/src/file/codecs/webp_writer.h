// The WebP writer, as the WebP codec's registry entry names it.
#pragma once

#include <span>
#include <vector>

#include "file/codecs/codec.h"

namespace tk::webp {

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);
// Every frame of a frame list as an animated WebP file.
int saveFrames(std::span<const struct_TK_Bitmap> frames, int32_t qualityFactor,
               const PictureMetadata *metadata, std::vector<uint8_t> &out);
// Adds the metadata's chunks (Exif) to a finished WebP file in `out`;
// nothing to add leaves it as it is.
int addMetadata(const PictureMetadata *metadata, std::vector<uint8_t> &out);

}  // namespace tk::webp
