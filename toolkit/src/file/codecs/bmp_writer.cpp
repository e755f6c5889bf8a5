// Writing a Windows bitmap file: file header, 40-byte information header,
// colour table, then the rows bottom first, each padded to 4 bytes as DIBs
// require.
#include <cstring>

#include "file/codecs/bmp_codec.h"
#include "file/codecs/bmp_header.h"
#include "kernel/bitmap_store.h"

namespace tk::bmp {

namespace {

// Writes the low byte first and drops whatever lies above 16 bits.
void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint32_t pelsPerMeter(int32_t dotsPerInch) {
    if (dotsPerInch <= 0) return 0;
    // The reverse of the reader's dotsPerInch, rounded to nearest: 96 gives 960127 / 254 = 3780,
    // which reads back as 96.
    return uint32_t((int64_t(dotsPerInch) * 10000 + 127) / 254);
}

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t /*qualityFactor*/,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
    if (!kWriteDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt) return TK_ERR_INVALID_PARAM;
    // The picture must already have the requested depth, since nothing here converts between
    // depths.
    if (bitmap->BitsPerPixel != bitsPerPixel || bitmap->Width <= 0 || bitmap->Height <= 0)
        return TK_ERR_INVALID_PARAM;
    const int32_t width = bitmap->Width, height = bitmap->Height;

    uint32_t colors = 0;
    if (bitsPerPixel <= 8) {
        if (!source.palette) return TK_ERR_INVALID_PARAM;
        const uint32_t capacity = 1u << bitsPerPixel;
        // A count of 0, or one too large for the depth, means the full table: 16 entries at 4
        // bits, 256 at 8.
        colors = bitmap->ColorsUsed == 0 || bitmap->ColorsUsed > capacity ? capacity
                                                                          : bitmap->ColorsUsed;
    }
    const size_t stride = rowStride(width, bitsPerPixel);
    // Pixels follow the colour table directly: 14 + 40 = 54 for 24-bit pictures, 54 + 256 * 4 =
    // 1078 for a full 8-bit table.
    const uint64_t dataOffset = kFileHeaderSize + kInfoHeaderSize + uint64_t(colors) * 4;
    const uint64_t imageBytes = uint64_t(stride) * uint64_t(height);
    const uint64_t fileBytes = dataOffset + imageBytes;
    // The header stores the file size in 32 bits, so a larger file cannot be described. Passing
    // this test also makes the narrowing casts below lossless.
    if (stride == 0 || fileBytes > UINT32_MAX) return TK_ERR_NO_MEMORY;

    out.clear();
    out.reserve(size_t(fileBytes));
    // File header.
    out.push_back('B');
    out.push_back('M');
    put32(out, uint32_t(fileBytes));
    // Two reserved 16-bit fields, written as one zero.
    put32(out, 0);
    put32(out, uint32_t(dataOffset));
    // Information header.
    put32(out, kInfoHeaderSize);
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));  // positive: bottom row first
    // The number of colour planes, which is 1 in this format.
    put16(out, 1);
    put16(out, uint32_t(bitsPerPixel));
    put32(out, BI_RGB);
    put32(out, uint32_t(imageBytes));
    put32(out, pelsPerMeter(bitmap->XResolution));
    put32(out, pelsPerMeter(bitmap->YResolution));
    put32(out, colors);
    // Zero here means that all colours count as important.
    put32(out, 0);
    for (uint32_t i = 0; i < colors; ++i) {
        const RGBQUAD &c = source.palette[i];
        out.push_back(c.rgbBlue);
        out.push_back(c.rgbGreen);
        out.push_back(c.rgbRed);
        // The fourth byte of a table entry is reserved.
        out.push_back(0);
    }

    // Rows, converted to B, G, R order where the picture holds R, G, B.
    const bool swap = bitsPerPixel >= 24 && bitmap->Order == TK_ORDER_RGB;
    const size_t pixelBytes = size_t(bitsPerPixel) / 8;
    // Bytes of a row that carry pixels, without padding: 5 pixels of 4 bits give (20 + 7) / 8 = 3.
    const size_t used = bitsPerPixel >= 8 ? size_t(width) * pixelBytes
                                          : (size_t(width) * size_t(bitsPerPixel) + 7) / 8;
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t *row = source.row(y);
        const size_t start = out.size();
        out.insert(out.end(), row, row + used);
        if (swap) {
            // Swaps in the output copy, so the caller's picture is left as it was. The row's
            // padding is not there yet, so the loop meets whole pixels only.
            for (uint8_t *p = out.data() + start; p < out.data() + out.size(); p += pixelBytes)
                std::swap(p[0], p[2]);
        }
        // Fills up with zeros to the full stride: 5 pixels of 24 bits use 15 bytes and get one
        // more.
        out.resize(start + stride, 0);  // padding
    }
    return TK_SUCCESS;
}

}  // namespace tk::bmp
