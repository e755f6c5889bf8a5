// Turning a bitmap into the bytes of a picture file, for saves to files and
// to memory alike.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit_records.h"

namespace tk {

struct PictureMetadata;

// Encodes the picture in the format code at the depth asked for (0: the
// picture's own) with the quality factor. The picture is first brought to
// that depth: reductions to 8 bits or fewer choose a palette for the picture
// and diffuse the error (the toolkit's quantizer); gray pictures stay gray.
// TK_ERR_FILE_FORMAT for a code no writer serves, TK_ERR_BPP for a depth the
// format cannot hold. `metadata`, when given, is embedded where the format
// holds it.
int encodePicture(const struct_TK_Bitmap *bitmap, int32_t format, int32_t bitsPerPixel,
                  int32_t qualityFactor, std::vector<uint8_t> &bytes,
                  const PictureMetadata *metadata = nullptr);

}  // namespace tk
