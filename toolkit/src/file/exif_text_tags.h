// The text entries of an Exif block (camera make and model, dates, the
// software, the artist ...), for writers whose format keeps Exif facts as
// tags of their own (TIFF) rather than as the block itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tk {

struct ExifTextTag {
    bool inExifDirectory;  // the Exif directory; else the picture's own (IFD0)
    uint16_t tag;
    std::string text;  // without a terminating zero
};

// The ASCII entries of the picture's directory and of the Exif directory of
// `block` (an Exif block as readExif gives it), in the block's order.
// TK_SUCCESS (with none for a block that is not one), or TK_ERR_NO_MEMORY.
int exifTextTags(const uint8_t *block, size_t size, std::vector<ExifTextTag> *tags);

}  // namespace tk
