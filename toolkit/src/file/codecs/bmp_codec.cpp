#include "file/codecs/bmp_codec.h"

#include "file/codecs/bmp_header.h"
#include "file/codecs/format_codes.h"

namespace tk {

const Codec kBmpCodec = {
    .format = TK_FMT_BMP,
    .readDepths = bmp::kReadDepths,
    .writeDepths = bmp::kWriteDepths,
    .readInfo = &bmp::readInfo,
    .load = &bmp::load,
    .save = &bmp::save,
};

}  // namespace tk
