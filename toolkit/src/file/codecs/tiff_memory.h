// A TIFF file held in memory, opened through libtiff with its messages kept
// off the standard error stream, and the checks that tell a file that ends
// too early from a corrupt one.
#pragma once

#include <tiffio.h>

#include <memory>

#include "file/codecs/codec.h"

namespace tk {

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The read position over the bytes; must outlive the handle opened on it.
struct TiffMemory {
    ByteSpan bytes;
    uint64_t position = 0;
};

// Opens the first directory, or returns null.
TiffHandle openTiffMemory(TiffMemory &memory);

// True when the file ends before the header, the first directory or the tag
// values that directory points at.
bool tiffDirectoryTruncated(ByteSpan bytes);

// True when a strip or tile of the current directory lies past the end of
// the file.
bool tiffStripsTruncated(TIFF *tiff, uint64_t fileSize);

}  // namespace tk
