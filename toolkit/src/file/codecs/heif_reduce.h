// A decoded HEIF picture brought to a reduced size through the raster
// scaler straight from the red, green and blue planes libheif decodes it
// into: a sized load holds no interleaved copy of the picture at full size,
// nor a full-size bitmap, and the bands of the reduced picture are made on
// every core.
#pragma once

#include <libheif/heif.h>

#include <cstdint>

#include "file/codecs/codec.h"

namespace tk::heif {

// True when `decoded` is a picture this reduces: three 8-bit planes of red,
// green and blue at full size, without alpha.
bool canReduce(const heif_image *decoded);

// Allocates the sink at `width` x `height` (24 bits, in `order`) and fills
// it with `decoded` reduced to that size. A status.
int reduceInto(const heif_image *decoded, int32_t width, int32_t height, int32_t order,
               BitmapSink &sink);

}  // namespace tk::heif
