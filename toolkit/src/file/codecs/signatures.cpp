#include "file/codecs/signatures.h"

#include <cstdint>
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

bool startsLikeHeif(ByteSpan bytes) {
    // An ISO media file whose first box, 'ftyp', names a HEIF brand: a still
    // or sequence brand of HEVC or AV1 as its major brand, or the brands of
    // HEIF images and sequences in any coding among its compatible brands.
    if (bytes.size < 12 || std::memcmp(bytes.data + 4, "ftyp", 4) != 0) return false;
    const uint8_t *b = bytes.data;
    const uint32_t boxSize =
        uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    if (boxSize < 16) return false;
    for (const char *major : {"heic", "heix", "hevc", "hevx", "mif1", "msf1", "avif", "avis"})
        if (std::memcmp(b + 8, major, 4) == 0) return true;
    // Compatible brands follow the major brand and the minor version.
    const size_t end = boxSize < bytes.size ? boxSize : bytes.size;
    for (size_t at = 16; at + 4 <= end; at += 4)
        if (std::memcmp(b + at, "mif1", 4) == 0 || std::memcmp(b + at, "msf1", 4) == 0) return true;
    return false;
}

}  // namespace tk
