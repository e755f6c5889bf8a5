// Turning a decoded picture upright by its orientation (Exif's numbering,
// file/exif_orientation.h), with the kernel's exact turns, flips and
// mirrors, at any depth.
#pragma once

#include <cstdint>

#include "toolkit_records.h"

namespace tk {

// Turns, flips or mirrors `bitmap` so that a picture stored with
// `orientation` (1 to 8) shows upright; 1, and values out of range, leave it
// as it is. TK_SUCCESS, or the kernel's status (TK_ERR_NO_MEMORY for a
// quarter turn's new memory); on failure the picture is as it was.
int turnUpright(struct_TK_Bitmap *bitmap, int32_t orientation);

}  // namespace tk
