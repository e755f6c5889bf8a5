// The TIFF frame-list reader (every page of the file, one frame each), and
// the page decoder it shares with the TIFF reader.
#pragma once

#include <tiffio.h>

#include "file/codecs/codec.h"

namespace tk {

// Decodes the page that the current directory of `tiff` describes into the
// sink at its own depth, as the reader's load decodes the first page.
int decodeTiffPage(TIFF *tiff, uint64_t fileSize, int32_t order, BitmapSink &sink);

namespace tiff {

int loadFrames(Source &source, FrameSink &sink, ImageInfo *info);

}  // namespace tiff

}  // namespace tk
