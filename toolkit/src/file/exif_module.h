// The Exif module: the toolkit's Exif parsing, built with libexif into
// extimage_exif.so beside the toolkit library and opened on the first read
// of a file comment, so that a program maps libexif only when it reads
// photo dates. Finding the Exif block in a file stays in the toolkit
// (exif_block.h); the module parses the block alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tk {

struct ExifReader {
    // The capture date held in `block` (an Exif block as readExifBlock gives
    // it) as the camera wrote it, without a terminating zero: the moment the
    // picture was taken, else when it was digitised, else when the file was
    // last changed. Empty when the block holds none. TK_SUCCESS, or
    // TK_ERR_NO_MEMORY.
    int (*captureDate)(const uint8_t *block, size_t size, std::string &text);
};

}  // namespace tk

// The module's one entry point: its reader, when the toolkit that asks has
// the same reader interface (`readerSize` is the asker's sizeof(ExifReader)),
// else null.
extern "C" const tk::ExifReader *extimage_exif_entry(size_t readerSize);

namespace tk {

inline constexpr char kExifModule[] = "extimage_exif";
inline constexpr char kExifModuleEntry[] = "extimage_exif_entry";

// The Exif module's reader, opened on the first call and once for the
// process (from any thread); null when the module cannot be opened.
const ExifReader *exifReader();

}  // namespace tk
