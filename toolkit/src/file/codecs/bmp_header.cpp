#include "file/codecs/bmp_header.h"

namespace tk::bmp {

namespace {

bool isKnownInfoSize(uint32_t size) {
    switch (size) {
        case 40:   // the common header
        case 52:   // with the colour masks
        case 56:   // with the alpha mask
        case 64:   // OS/2 2.x
        case 108:  // with colour space
        case 124:  // with ICC profile
            return true;
        default:
            return false;
    }
}

// Headers with an alpha mask after the colour masks (the OS/2 2.x header
// holds other fields there).
bool carriesAlphaMask(uint32_t infoSize) { return infoSize >= 56 && infoSize != 64; }

bool isKnownBitCount(uint16_t bits, bool core) {
    switch (bits) {
        case 1:
        case 4:
        case 8:
        case 24:
            return true;
        case 16:
        case 32:
            return !core;
        default:
            return false;
    }
}

// Compressions this reader decodes.
bool isKnownCompression(uint32_t compression, uint32_t infoSize) {
    switch (compression) {
        case BI_RGB:
        case BI_RLE8:
        case BI_RLE4:
        case kAlphaBitfields:
            return true;
        case BI_BITFIELDS:
            return infoSize != 64;  // in the OS/2 2.x header: Huffman coding
        default:
            return false;  // JPEG, PNG and OS/2 RLE24/Huffman contents
    }
}

// Whether a compression this reader decodes goes with the bit count and
// the header.
bool compressionFits(uint32_t compression, uint16_t bits, uint32_t infoSize) {
    switch (compression) {
        case BI_RGB:
            return true;
        case BI_RLE8:
            return bits == 8;
        case BI_RLE4:
            return bits == 4;
        case BI_BITFIELDS:
            // In the OS/2 2.x header this value means Huffman coding instead.
            return (bits == 16 || bits == 32) && infoSize != 64;
        case kAlphaBitfields:
            // Four masks: after the 40-byte header, or inside one that has
            // room for the alpha mask.
            return (bits == 16 || bits == 32) && (infoSize == 40 || carriesAlphaMask(infoSize));
        default:
            return false;  // JPEG, PNG and OS/2 RLE24/Huffman contents
    }
}

}  // namespace

int32_t Header::decodedDepth() const {
    if (bitCount <= 8) return bitCount;
    if (bitCount == 32 && masks.alpha != 0) return 32;
    return 24;
}

bool startsLikeBmp(ByteSpan bytes) {
    return bytes.size >= 2 && bytes.data[0] == 'B' && bytes.data[1] == 'M';
}

int parseHeader(ByteSpan bytes, Header *header) {
    const uint8_t *data = bytes.data;
    const size_t size = bytes.size;
    if (!startsLikeBmp(bytes)) return TK_ERR_FILE_FORMAT;
    if (size < kFileHeaderSize + 4) return TK_ERR_INCOMPLETE;
    header->dataOffset = read32(data + 10);

    const uint32_t infoSize = read32(data + kFileHeaderSize);
    const bool core = infoSize == kCoreHeaderSize;
    if (!core && !isKnownInfoSize(infoSize)) return TK_ERR_FILE_FORMAT;
    if (size < kFileHeaderSize + infoSize) return TK_ERR_INCOMPLETE;
    const uint8_t *info = data + kFileHeaderSize;

    int64_t height;
    if (core) {
        // The core header holds unsigned 16-bit sizes and rows bottom first.
        header->width = read16(info + 4);
        height = read16(info + 6);
        header->bitCount = read16(info + 10);
        header->compression = BI_RGB;
    } else {
        header->width = int32_t(read32(info + 4));
        height = int32_t(read32(info + 8));
        header->bitCount = read16(info + 14);
        header->compression = read32(info + 16);
        header->xPelsPerMeter = int32_t(read32(info + 24));
        header->yPelsPerMeter = int32_t(read32(info + 28));
    }
    if (header->width <= 0 || height == 0 || height == INT32_MIN) return TK_ERR_FILE_CORRUPT;
    header->topDown = height < 0;
    header->height = int32_t(height < 0 ? -height : height);
    if (!isKnownBitCount(header->bitCount, core)) return TK_ERR_FILE_FORMAT;
    if (!isKnownCompression(header->compression, infoSize)) return TK_ERR_FILE_FORMAT;
    if (!compressionFits(header->compression, header->bitCount, infoSize))
        return TK_ERR_FILE_CORRUPT;
    // Run-length rows are always stored bottom first.
    if (header->topDown && (header->compression == BI_RLE8 || header->compression == BI_RLE4))
        return TK_ERR_FILE_CORRUPT;

    size_t tableStart = kFileHeaderSize + infoSize;
    ChannelMasks &masks = header->masks;
    if (header->compression == BI_BITFIELDS || header->compression == kAlphaBitfields) {
        const bool withAlpha = header->compression == kAlphaBitfields;
        const uint8_t *fields = info + 40;
        if (infoSize == kInfoHeaderSize) {
            // The masks follow the 40-byte header.
            const size_t maskBytes = withAlpha ? 16 : 12;
            if (size < tableStart + maskBytes) return TK_ERR_INCOMPLETE;
            fields = data + tableStart;
            tableStart += maskBytes;
        }
        masks.red = read32(fields);
        masks.green = read32(fields + 4);
        masks.blue = read32(fields + 8);
        if (withAlpha || carriesAlphaMask(infoSize)) masks.alpha = read32(fields + 12);
        if (header->bitCount == 16) {
            // Only 16 bits exist to take channels from.
            masks.red &= 0xFFFF, masks.green &= 0xFFFF, masks.blue &= 0xFFFF, masks.alpha &= 0xFFFF;
        }
    } else if (header->bitCount == 16) {
        masks = ChannelMasks{0x7C00, 0x03E0, 0x001F, 0};
    } else if (header->bitCount == 32) {
        masks = ChannelMasks{0x00FF0000, 0x0000FF00, 0x000000FF, 0};
        // Headers that carry an alpha mask may declare the fourth byte alpha
        // without bit fields; only that exact layout is taken as alpha.
        if (carriesAlphaMask(infoSize) && read32(info + 52) == 0xFF000000u)
            masks.alpha = 0xFF000000u;
    }

    if (header->dataOffset < tableStart) return TK_ERR_FILE_CORRUPT;
    if (header->bitCount <= 8) {
        const size_t entrySize = core ? 3 : 4;
        const uint32_t capacity = 1u << header->bitCount;
        uint32_t count = core ? 0 : read32(info + 32);
        if (count == 0 || count > capacity) count = capacity;
        // Some writers declare more colours than they store before the
        // pixel data: the table ends where the pixels begin.
        const size_t room = (header->dataOffset - tableStart) / entrySize;
        if (room < count) count = uint32_t(room);
        if (count == 0) return TK_ERR_FILE_CORRUPT;
        if (size < tableStart + size_t(count) * entrySize) return TK_ERR_INCOMPLETE;
        header->palette.resize(count);
        const uint8_t *entry = data + tableStart;
        for (uint32_t i = 0; i < count; ++i, entry += entrySize)
            header->palette[i] = RGBQUAD{entry[0], entry[1], entry[2], 0};
    }
    return TK_SUCCESS;
}

}  // namespace tk::bmp
