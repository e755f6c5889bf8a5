// The image data of a PNG file: every row filtered and the filtered rows
// deflated into one zlib stream. Large pictures are cut into bands of rows
// that are filtered and compressed on several cores at once; each band is a
// deflate stream of its own that ends on a byte boundary without the final
// mark (a sync flush), the last one ends the stream, and their Adler-32 sums
// combine into the stream's. The joined bands are one valid zlib stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tk::png {

// Writes row y of the picture in PNG's sample layout (rowBytes bytes).
using PrepareRow = void (*)(const void *context, int32_t y, uint8_t *out);

struct ImageDataShape {
    int32_t height = 0;
    size_t rowBytes = 0;    // bytes of samples in one row, without the filter byte
    size_t pixelBytes = 1;  // distance of the filters' left neighbour: bytes per pixel, at least 1
    bool adaptive = false;  // choose a filter for each row; else every row is unfiltered
    PrepareRow prepare = nullptr;
    const void *context = nullptr;
};

struct FreeDeleter {
    void operator()(uint8_t *p) const { std::free(p); }
};

// One band's part of the zlib stream, without the stream's header and sum.
struct CompressedBand {
    std::unique_ptr<uint8_t, FreeDeleter> bytes;
    size_t size = 0;
    uint32_t crc = 0;  // CRC-32 of the compressed bytes, for the chunk that holds them
};

struct ImageData {
    uint8_t header[2] = {};  // the zlib stream's first two bytes
    std::vector<CompressedBand> bands;
    uint8_t checksum[4] = {};  // the stream's Adler-32, after the last band
};

// Filters and compresses every row. A status: TK_SUCCESS, or TK_ERR_NO_MEMORY.
int compressImageData(const ImageDataShape &shape, ImageData *data);

}  // namespace tk::png
