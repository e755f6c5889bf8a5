// The steps every load of the file module shares: checking the caller's
// depth, order and options, and decoding bytes into a bitmap at the depth
// and order asked for.
#pragma once

#include "file/codecs/codec.h"
#include "toolkit_records.h"

namespace tk {

// True for the depths a load may ask for (0 is the file's own depth).
bool isLoadDepth(int32_t bitsPerPixel);
// Checks the options record a caller passed (null means the defaults).
int checkOptions(const struct_load_options *options);
// The codec request for a load with these options and colour order.
DecodeRequest requestFrom(const struct_load_options *options, int32_t order);
// Decodes `bytes` and gives the result to `bitmap` (freeing what it held)
// at the depth and order asked for; fills `info` when given. On failure the
// caller's bitmap stays as it was, except after TK_ERR_INCOMPLETE, which
// delivers the rows decoded so far.
int loadFromBytes(ByteSpan bytes, struct_TK_Bitmap *bitmap, int32_t bitsPerPixel, int32_t order,
                  const DecodeRequest &request, struct_file_information *info);

}  // namespace tk
