// The TIFF reader, as the registry lists it.
#pragma once

#include "file/codecs/codec.h"

namespace tk {

extern const Codec kTiffCodec;

}  // namespace tk
