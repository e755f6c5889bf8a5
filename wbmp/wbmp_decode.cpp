// Reading a WBMP type-0 file into the picture memory and drawing it into a
// monochrome device bitmap (conversionBitmap).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CExtWbmp.h"
#include "internal/wbmp_decoding.h"
#include "internal/wbmp_drawing.h"
#include "internal/wbmp_format.h"
#include "internal/wbmp_header.h"
#include "picture_limits.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace {

void fillInfoHeader(tagBITMAPINFOHEADER &header, LONG width, LONG height, uint32_t stride) {
    header.biSize = wbmpformat::kDibHeaderBytes;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biCompression = BI_RGB;
    header.biSizeImage = stride * uint32_t(height);
    header.biXPelsPerMeter = 0;
    header.biYPelsPerMeter = 0;
    header.biClrUsed = wbmpformat::kColorCount;
    header.biClrImportant = 0;
}

// Writes the DIB header and the black-and-white colour table into the room
// after the rows (see the layout in CExtWbmp.cpp).
void writeTrailer(unsigned char *block, const tagBITMAPINFOHEADER &header) {
    unsigned char *trailer = block + header.biSizeImage;
    std::memcpy(trailer, &header, sizeof(header));
    static const tagRGBQUAD kColors[wbmpformat::kColorCount] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(trailer + sizeof(header), kColors, sizeof(kColors));
}

}  // namespace

namespace wbmpdecoding {

Outcome decode(CExtWbmp &codec, CStringT &path, Sizes sizes) {
    // Read the way the toolkit reads files: on the side road of a load, the
    // load's job source is read, so a pipe or FIFO whose information read
    // came first is not opened a second time.
    TkFileReader file(path.GetString());
    if (file.require(wbmpformat::kHeaderAreaBytes) != TK_SUCCESS) return Outcome::Unreadable;
    const uint8_t *area = file.data();
    const size_t areaBytes = std::min(file.size(), wbmpformat::kHeaderAreaBytes);
    if (areaBytes == 0) return Outcome::Unreadable;
    const wbmpformat::WbmpHeader header = wbmpformat::readHeader(area, areaBytes);
    // An object without a picture keeps the sides read, as far as they were
    // read; one that holds a picture goes on describing it.
    if (!codec.pixelBlock && !codec.conversionBitmap && header.typeZero()) {
        codec.fileWidth = header.width;
        codec.fileHeight = header.height;
    }
    switch (header.verdict) {
        case wbmpformat::HeaderVerdict::Accepted:
            break;
        case wbmpformat::HeaderVerdict::TooLarge:
            return Outcome::TooLarge;
        case wbmpformat::HeaderVerdict::Incomplete:
        case wbmpformat::HeaderVerdict::Refused:
            return Outcome::Refused;
    }
    const LONG width = header.width;
    const LONG height = header.height;
    if (sizes == Sizes::WithinPictureLimits && !PictureLimits::fits(width, height))
        return Outcome::TooLarge;

    const uint64_t stride = wbmpformat::dibRowStride(uint64_t(width));
    const uint64_t rowBytes = wbmpformat::packedRowBytes(uint64_t(width));
    tagBITMAPINFOHEADER described;
    fillInfoHeader(described, width, height, uint32_t(stride));
    // Zeroed, so that the rows a short file does not supply are black and
    // the bytes between the rows and the trailer are defined. Fresh pages
    // cost nothing until written, so a huge header over a short file costs
    // about what the file holds.
    auto *block = static_cast<unsigned char *>(
        std::calloc(size_t(wbmpformat::pictureBytesForSides(width, height)), 1));
    if (!block) return Outcome::NoMemory;
    writeTrailer(block, described);

    // Only the rows are read: nothing after the last row belongs to the
    // picture. How much a short file supplied is not an error.
    const size_t rowsRead =
        file.readAt(uint64_t(header.rowsOffset), block, size_t(rowBytes * uint64_t(height)));
    // The rows the file supplied are drawn; the others stay black.
    HBITMAP drawing =
        wbmpdrawing::drawPackedRows(width, height, block, (rowsRead + rowBytes - 1) / rowBytes);

    // Only now does the object give up what it held.
    std::free(codec.pixelBlock);
    if (codec.conversionBitmap) DeleteObject(codec.conversionBitmap);
    codec.infoHeader = described;
    codec.pixelBlock = block;
    codec.bitsPosition = block;
    codec.rowStride = DWORD(rowBytes);
    codec.fileWidth = width;
    codec.fileHeight = height;
    codec.conversionBitmap = drawing;
    return Outcome::Decoded;
}

}  // namespace wbmpdecoding

bool CExtWbmp::Decode(CStringT &path) {
    return wbmpdecoding::decode(*this, path, wbmpdecoding::Sizes::WithinMemoryBudget) ==
           wbmpdecoding::Outcome::Decoded;
}
