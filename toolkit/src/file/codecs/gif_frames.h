// The GIF frame-list reader, as the GIF codec's record names it.
#pragma once

#include "file/codecs/codec.h"

namespace tk::gif {

int loadFrames(Source &source, FrameSink &sink, ImageInfo *info);

}  // namespace tk::gif
