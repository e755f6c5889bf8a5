// Device-bitmap helpers of the codec, private to it.
#pragma once

#include "win_types.h"

namespace wbmpdrawing {

// A new screen-compatible bitmap with the same size and pixels as `source`;
// null when `source` is none or the copy cannot be made. The caller owns it.
HBITMAP duplicateDeviceBitmap(HBITMAP source);

}  // namespace wbmpdrawing
