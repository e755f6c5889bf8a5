// The WebP frame-list reader, as the WebP codec's record names it.
#pragma once

#include "file/codecs/codec.h"

namespace tk::webp {

int loadFrames(Source &source, FrameSink &sink, ImageInfo *info);

}  // namespace tk::webp
