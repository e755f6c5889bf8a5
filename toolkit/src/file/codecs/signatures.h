// The first bytes that tell the files of each format whose codec is a
// plug-in module. They are part of the toolkit itself, so that finding a
// file's codec opens that one codec's module and no other; the codecs check
// their input with the same functions.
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
