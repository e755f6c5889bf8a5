// The WebP reader, as the registry lists it.
#pragma once

#include "file/codecs/codec.h"

namespace tk {

extern const Codec kWebpCodec;

}  // namespace tk
