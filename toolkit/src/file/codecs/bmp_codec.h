// The Windows bitmap (BMP) format: reader and writer.
#pragma once

#include <vector>

#include "file/codecs/codec.h"

namespace tk {

extern const Codec kBmpCodec;

namespace bmp {

// Reads 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed, run-length
// coded (4 and 8 bits) and with bit fields, rows bottom or top first, with
// every information header from the OS/2 core header to the 124-byte one.
// Decoded depths: 1/4/8 with the file's palette; 16 and 24 bits as 24-bit
// colour; 32 bits as 32-bit colour with alpha only when the file declares an
// alpha channel (an alpha bit field, or the standard alpha mask in a header
// that carries one), else as 24-bit colour, since most 32-bit files leave the
// fourth byte unused.
constexpr DepthSet kReadDepths = {1, 4, 8, 24, 32};
int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info);
int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info);

// Writes 1, 4, 8, 24 and 32 bits per pixel, uncompressed, bottom row first,
// with the 40-byte information header and, up to 8 bits, the colour table.
constexpr DepthSet kWriteDepths = {1, 4, 8, 24, 32};
int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t formatCode, std::vector<uint8_t> &out);

}  // namespace bmp

}  // namespace tk
