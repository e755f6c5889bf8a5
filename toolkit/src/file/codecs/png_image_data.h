// The image data of a PNG file: every row filtered and the filtered rows
// deflated into one zlib stream. Large pictures are cut into bands of rows
// that are filtered and compressed on several cores at once; each band is a
// deflate stream of its own that ends on a byte boundary without the final
// mark (a sync flush), the last one ends the stream, and their Adler-32 sums
// combine into the stream's. The joined bands are one valid zlib stream.
//
// The rows may come a part at a time (a picture written by rows): each call
// compresses the bands of its rows, the filters of its first row looking at
// the row above, and carries the stream's sum on to the next.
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
    int32_t height = 0;     // of the whole picture
    size_t rowBytes = 0;    // bytes of samples in one row, without the filter byte
    size_t pixelBytes = 1;  // distance of the filters' left neighbour: bytes per pixel, at least 1
    bool adaptive = false;  // choose a filter for each row; else every row is unfiltered
    // Writes rows [first - 1, first + count) (row first - 1 only when first > 0).
    PrepareRow prepare = nullptr;
    const void *context = nullptr;
    // The rows compressed by this call: [first, first + count); a count of
    // 0 means every row from `first` to the end. The band holding the last
    // row ends the stream.
    int32_t first = 0;
    int32_t count = 0;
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
    // The Adler-32 of the filtered rows compressed so far, carried from one
    // call to the next; the checksum once the last row is compressed.
    uint32_t adler = 1;
};

// Rows of `rowBytes` bytes that make the smallest band compressed on a core
// of its own: fewer are compressed on the caller's thread as one band.
int32_t rowsOfSmallestBand(size_t rowBytes);

// Filters and compresses the rows of the call, replacing the bands `data`
// held. A status: TK_SUCCESS, or TK_ERR_NO_MEMORY.
int compressImageData(const ImageDataShape &shape, ImageData *data);

}  // namespace tk::png
