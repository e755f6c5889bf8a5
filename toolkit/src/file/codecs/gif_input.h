// What the GIF reader and the GIF frame-list reader share: giflib reading
// from the source on demand, its handle, its errors as statuses, and the
// row order of interlaced frames.
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "file/source.h"

namespace tk {

// giflib reads its input from front to back; the source is read where it
// has got to.
struct GifSourceInput {
    // A view of a file whose frame data was cut and its trailer put after
    // the cut: the block length at `cutAt` reads `cutLength` (the bytes left
    // before the trailer), and the trailer at `dataEnd` reads as the end of
    // the chain of blocks, followed by the trailer.
    struct Mend {
        uint64_t cutAt = UINT64_MAX;
        uint8_t cutLength = 0;
        uint64_t dataEnd = UINT64_MAX;
    };

    Source *source;
    uint64_t position = 0;
    Mend mend;

    bool mended() const { return mend.dataEnd != UINT64_MAX; }
};

// giflib's read callback over a GifSourceInput (its UserData). giflib asks
// for exact byte counts; a short answer makes it report a read failure,
// which is how the end of the data shows.
int readGifFromSource(GifFileType *gif, GifByteType *out, int length);

// The view of a file whose image data, starting at `dataStart` (its first
// block length), was cut and the file's trailer put after the cut: the block
// the cut fell in holds only the bytes before the trailer, and the chain of
// blocks ends there. For a file that ends with the trailer.
GifSourceInput::Mend mendOfCutData(const GifSourceInput &input, uint64_t dataStart);

// Whether the file's last byte is the trailer.
bool gifEndsWithTrailer(const GifSourceInput &input);

// The byte at `offset`; false past the end.
bool gifByteAt(const GifSourceInput &input, uint64_t offset, uint8_t *byte);

struct GifCloser {
    void operator()(GifFileType *gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// giflib reports every failure inside the screen descriptor and the global
// colour table alike; the size of the data tells a short one apart.
bool gifHeaderTruncated(const GifSourceInput &input);

// A giflib error code as a toolkit status: a read failure is the data ending
// early, anything but memory a damaged file.
int statusOfGifError(int error);

// Reads the next image descriptor, as DGifGetImageDesc does, without
// keeping giflib's record of it: giflib files a copy of every descriptor
// read (its colour table among them) in an array grown by one each time,
// which makes a file of many frames quadratic, and these readers keep what
// they need themselves. The descriptor is in gif->Image.
bool readGifImageDescriptor(GifFileType *gif);

// Reads past the data of the image whose descriptor was just read, without
// decoding it; false when giflib fails on the way.
bool skipGifImageData(GifFileType *gif);

// Interlaced frames store rows in four passes: every 8th row from 0, every
// 8th from 4, every 4th from 2, every 2nd from 1. The frame row of the
// `line`th row stored, or -1 past the last.
int32_t interlacedRow(int32_t line, int32_t height);

}  // namespace tk
