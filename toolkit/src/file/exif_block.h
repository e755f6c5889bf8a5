// Finding the Exif block of a picture file: the TIFF-structured metadata that
// cameras and photo programs store inside JPEG, TIFF, PNG and WebP files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tk {

// The most bytes of an Exif block the toolkit hands to its Exif parser: what
// one JPEG segment can carry (a 16-bit length that counts itself).
constexpr size_t kMaxExifBlock = 65533;

// Reads the Exif block of the file at a UTF-16 path into `block`, which then
// starts with "Exif\0\0" and the TIFF header, as the parser takes it. Only the
// parts of the file that lead to the block are read.
//
// TK_SUCCESS with an empty block when the file is a picture that holds none
// (or whose structure breaks off before one); TK_ERR_FILE_OPEN when the file
// cannot be opened (or the path is not well-formed UTF-16), TK_ERR_FILE_READ
// on a read error, TK_ERR_FILE_FORMAT when the toolkit does not know the bytes
// as a picture format.
int readExifBlock(const unsigned short *path, std::vector<uint8_t> &block);

}  // namespace tk
