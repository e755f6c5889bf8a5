#include "file/codecs/bmp_codec.h"

#include "file/codecs/bmp_header.h"

namespace tk {

namespace {

bool sniffBmp(ByteSpan bytes) { return bmp::startsLikeBmp(bytes); }

constexpr FormatCode kBmpCodes[] = {{TK_FMT_BMP}};

}  // namespace

const Codec kBmpCodec = {
    .format = TK_FMT_BMP,
    .name = "BMP",
    .codes = kBmpCodes,
    .readDepths = bmp::kReadDepths,
    .writeDepths = bmp::kWriteDepths,
    .sniff = &sniffBmp,
    .readInfo = &bmp::readInfo,
    .load = &bmp::load,
    .save = &bmp::save,
};

}  // namespace tk
