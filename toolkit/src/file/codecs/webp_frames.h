// The WebP frame-list reader, as the WebP codec's record names it.
#pragma once

#include "file/codecs/codec.h"

namespace tk::webp {

int loadFrames(ByteSpan bytes, FrameSink &sink, ImageInfo *info);

}  // namespace tk::webp
