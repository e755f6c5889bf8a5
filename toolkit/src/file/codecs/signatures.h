// The first bytes that tell the files of each format, as the registry's
// format table sniffs them. They are part of the toolkit itself, so that
// finding a file's codec opens no codec module but that one codec's; the
// codecs check their input with the same functions.
#pragma once

#include "file/codecs/codec.h"

namespace tk {

bool startsLikeJpeg(ByteSpan bytes);
bool startsLikePng(ByteSpan bytes);
bool startsLikeGif(ByteSpan bytes);
bool startsLikeTiff(ByteSpan bytes);
bool startsLikeWebp(ByteSpan bytes);
bool startsLikeHeif(ByteSpan bytes);

}  // namespace tk
