// The GIF reader, as the registry lists it.
#pragma once

#include "codec.h"

namespace tk {

extern const Codec kGifCodec;

}  // namespace tk
