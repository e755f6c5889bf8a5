#include "file/codecs/signatures.h"

#include <cstring>

namespace tk {

namespace {

bool startsWith(ByteSpan bytes, const void *signature, size_t size) {
    return bytes.size >= size && std::memcmp(bytes.data, signature, size) == 0;
}

}  // namespace

bool startsLikeJpeg(ByteSpan bytes) {
    // Start of image, then the first marker's 0xFF.
    return startsWith(bytes, "\xFF\xD8\xFF", 3);
}

bool startsLikePng(ByteSpan bytes) { return startsWith(bytes, "\x89PNG\r\n\x1A\n", 8); }

bool startsLikeGif(ByteSpan bytes) {
    return startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6);
}

bool startsLikeTiff(ByteSpan bytes) {
    // Classic (42) and big (43) TIFF, in either byte order.
    if (bytes.size < 4) return false;
    const uint8_t *b = bytes.data;
    if (b[0] == 'I' && b[1] == 'I') return (b[2] == 42 || b[2] == 43) && b[3] == 0;
    if (b[0] == 'M' && b[1] == 'M') return b[2] == 0 && (b[3] == 42 || b[3] == 43);
    return false;
}

bool startsLikeWebp(ByteSpan bytes) {
    return bytes.size >= 12 && std::memcmp(bytes.data, "RIFF", 4) == 0 &&
           std::memcmp(bytes.data + 8, "WEBP", 4) == 0;
}

}  // namespace tk
