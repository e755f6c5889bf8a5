// The file-information record as information reads, loads and frame-list
// loads fill it.
#pragma once

#include <cstddef>

#include "file/codecs/codec.h"
#include "file/exif_orientation.h"

namespace tk {

// Fills the whole record from what the codec told about the file.
void fillInfo(const Codec &codec, const ImageInfo &image, size_t fileSize,
              struct_file_information *info);

// Fills the record's orientation and sides as shown, from Width and Height
// as fillInfo left them.
void fillOrientation(const PictureOrientation &orientation, struct_file_information *info);

}  // namespace tk
