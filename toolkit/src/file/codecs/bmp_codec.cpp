/*
 * Ties the BMP format's codes, depths and functions into one codec record, which serves to
 * recognise, describe, load and save such files.
 */
#include "file/codecs/bmp_codec.h"

#include "file/codecs/bmp_header.h"
#include "file/codecs/format_codes.h"

namespace tk {

namespace {

bool sniffBmp(ByteSpan bytes) { return bmp::startsLikeBmp(bytes); }

}  // namespace

const Codec kBmpCodec = {TK_FMT_BMP,        "BMP",     kBmpCodes,      bmp::kReadDepths,
                         bmp::kWriteDepths, &sniffBmp, &bmp::readInfo, &bmp::load,
                         &bmp::save};

}  // namespace tk
