#include "file/codecs/bmp_codec.h"

#include "file/codecs/bmp_header.h"

namespace tk {

namespace {

bool sniffBmp(ByteSpan bytes) { return bmp::startsLikeBmp(bytes); }

}  // namespace

const Codec kBmpCodec = {
    TK_FMT_BMP, "BMP", &sniffBmp, &bmp::readInfo, &bmp::load, &bmp::save, &bmp::writesDepth,
};

}  // namespace tk
