// The format codes of every format the toolkit knows, in one table each,
// which the registry's format table names: it finds a format by any of its
// codes without opening the format's codec module.
#pragma once

#include "file/codecs/codec.h"

namespace tk {

// The JPEG code and the codes that also write JPEG, each with the chroma
// subsampling its writer uses (the table in toolkit_records.h).
inline constexpr FormatCode kJpegCodes[] = {
    {TK_FMT_JPEG, kChroma420}, {5, kChroma444},  {11, kChroma422}, {21, kChroma444},
    {22, kChroma422},          {23, kChroma420}, {24, kChroma411}, {83, kChroma420},
    {96, kChroma444},          {97, kChroma422}, {98, kChroma420}, {101, kChroma411},
};
inline constexpr FormatCode kPngCodes[] = {{TK_FMT_PNG}};
inline constexpr FormatCode kGifCodes[] = {{TK_FMT_GIF}};
inline constexpr FormatCode kBmpCodes[] = {{TK_FMT_BMP}};
inline constexpr FormatCode kTiffCodes[] = {{TK_FMT_TIFF}};
inline constexpr FormatCode kWebpCodes[] = {{TK_FMT_WEBP}};
inline constexpr FormatCode kHeifCodes[] = {{TK_FMT_HEIF}};

}  // namespace tk
