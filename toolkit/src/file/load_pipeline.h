// The steps every load from a file shares: checking the caller's depth,
// order and options, and reading a picture from a file as far as it needs,
// at its own size or reduced while decoding.
#pragma once

#include <memory>

#include "file/codecs/codec.h"
#include "file/source.h"
#include "toolkit_records.h"

namespace tk {

// True for the depths a load may ask for (0 is the file's own depth).
bool isLoadDepth(int32_t bitsPerPixel);
// Checks the options record a caller passed (null means the defaults).
int checkOptions(const struct_load_options *options);
// The codec request for a load with these options and colour order, and
// the TK_LOAD_* flags of the job whose source it reads (PathSource).
DecodeRequest requestFrom(const struct_load_options *options, int32_t order, uint32_t jobFlags = 0);

// A size a picture is wanted at: a 0 side follows from the other with the
// picture's proportions (rounded, at least 1); both 0 is the picture's own.
struct SizeWanted {
    int32_t width = 0;
    int32_t height = 0;
};
void sizeWithProportions(int32_t ownWidth, int32_t ownHeight, SizeWanted *size);

// The codec of the source's first bytes, or null (with *status saying why:
// a read error, or TK_ERR_FILE_FORMAT for bytes of no format the toolkit
// knows).
const Codec *codecOfSource(Source &source, int *status);
// A codec's status with the source's read error in place of the end of the
// data the codec met because of it.
int withSourceError(Source &source, int status);

// Loads the first frame of an open file into `bitmap` (freeing what it held)
// at the depth and order asked for, reading only as far as the picture
// needs; fills `info` when given. With `size`, the size is completed from
// the picture's proportions and checked against the limits, and a decoder
// that can reduce while decoding delivers the smallest reduction that still
// covers it (the caller resizes the rest of the way). On failure the
// caller's bitmap stays as it was, except after TK_ERR_INCOMPLETE, which
// delivers the rows decoded so far.
int loadFromSource(Source &source, struct_TK_Bitmap *bitmap, int32_t bitsPerPixel, int32_t order,
                   DecodeRequest request, struct_file_information *info,
                   SizeWanted *size = nullptr);

class FrameList;

// Decodes every frame of an open file (a file of one picture gives a list of
// that one) in the colour order given (RGB or BGR); `codec` and `image`
// receive the file's codec and information. `asShown` turns a still picture
// upright. On failure *list is untouched.
int loadFramesFromSource(Source &source, int32_t order, bool asShown,
                         std::shared_ptr<FrameList> *list, const Codec **codec, ImageInfo *image);

}  // namespace tk
