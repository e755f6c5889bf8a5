// The HEIF reader (HEIC and AVIF photos), as the registry lists it.
#pragma once

#include "file/codecs/codec.h"

namespace tk {

extern const Codec kHeifCodec;

}  // namespace tk
