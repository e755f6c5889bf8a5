// The capture date of a photo, parsed from its Exif block with libexif.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tk {

// The capture date held in `block` (an Exif block as readExifBlock gives it)
// as the camera wrote it, without a terminating zero: the moment the picture
// was taken, else when it was digitised, else when the file was last
// changed. Empty when the block holds none. TK_SUCCESS, or TK_ERR_NO_MEMORY.
int exifCaptureDate(const uint8_t *block, size_t size, std::string &text);

}  // namespace tk
