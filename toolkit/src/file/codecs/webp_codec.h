// The WebP reader, as the registry lists it.
#pragma once

#include <cstdint>
#include <vector>

#include "file/codecs/codec.h"

namespace tk {

extern const Codec kWebpCodec;

namespace webp {

// libwebp decodes from bytes in memory only, and its container's chunks
// (the frames of an animation, the Exif block) may lie anywhere in the
// file: the whole RIFF file is read, as far as its own length says and the
// data goes. TK_SUCCESS, or the source's read error.
int readRiff(Source &source, std::vector<uint8_t> *bytes);

inline ByteSpan spanOf(const std::vector<uint8_t> &bytes) {
    return ByteSpan{bytes.data(), bytes.size()};
}

// The memory libwebp decodes a frame of these sides in, beside the pixels
// it decodes into, from the frame's bitstream.
uint64_t frameWorkingMemory(ByteSpan bitstream, int32_t width, int32_t height);

// The information read of the file's bytes, as read by readRiff.
int readInfoOfBytes(ByteSpan bytes, const DecodeRequest &request, ImageInfo *info);

}  // namespace webp

}  // namespace tk
