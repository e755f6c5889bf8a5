// A TIFF file opened through libtiff over a source, which libtiff reads
// where its directories and strips lie and nowhere else, with its messages
// kept off the standard error stream; and the checks that tell a file that
// ends too early from a corrupt one.
#pragma once

#include <tiffio.h>

#include <memory>

#include "file/codecs/codec.h"
#include "file/source.h"

namespace tk {

struct TiffCloser {
    void operator()(TIFF *tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The read position over the source and the source's size; must outlive
// the handle opened on it.
struct TiffInput {
    explicit TiffInput(Source &from) : source(&from) {}
    Source *source;
    uint64_t position = 0;
    uint64_t size = 0;
};

// Opens the first directory, or returns null.
TiffHandle openTiffSource(TiffInput &input);

// True when the file ends before the header, the first directory or the tag
// values that directory points at.
bool tiffDirectoryTruncated(Source &source);

// The number of directories in the file's main chain, for an information
// read: libtiff's count walks the whole chain, which in a file of a million
// pages is a million reads, so this follows only each directory's entry
// count and its link to the next, and stops at `limit`, at a loop back to a
// directory already counted, and where the chain leaves the file. At least 1.
int32_t countTiffPages(Source &source, uint32_t limit);

// True when a strip or tile of the current directory lies past the end of
// the file.
bool tiffStripsTruncated(TIFF *tiff, uint64_t fileSize);

}  // namespace tk
