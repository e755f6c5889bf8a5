// Reading a WBMP type-0 file into the picture memory and drawing it into a
// screen-compatible device bitmap.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CExtWbmp.h"
#include "internal/wbmp_format.h"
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

bool CExtWbmp::Decode(CStringT &path) {
    // Read the way the toolkit reads files: within the caller's reading
    // scope (the side road of a load), a pipe or FIFO whose information read
    // came first is not opened a second time.
    TkFileReader file(path.GetString());
    if (file.require(wbmpformat::kHeaderAreaBytes) != TK_SUCCESS) return false;
    const uint8_t *area = file.data();
    const size_t areaBytes = std::min(file.size(), wbmpformat::kHeaderAreaBytes);
    if (areaBytes == 0) return false;
    if (areaBytes < 2 || area[0] != 0 || area[1] != 0) return false;

    size_t pos = 2;
    int32_t width = 0;
    int32_t height = 0;
    const bool widthEnds = wbmpformat::readMultiByte(area, areaBytes, &pos, &width);
    const bool heightEnds = widthEnds && wbmpformat::readMultiByte(area, areaBytes, &pos, &height);
    fileWidth = width;
    fileHeight = height;
    if (!heightEnds) return false;
    if (height <= 0 || width <= 0) return false;

    const uint64_t stride = wbmpformat::dibRowStride(uint64_t(width));
    const uint64_t blockBytes =
        stride * uint64_t(height) + wbmpformat::kDibHeaderBytes + wbmpformat::kColorTableBytes;
    if (blockBytes > UINT32_MAX) return false;

    fillInfoHeader(infoHeader, width, height, uint32_t(stride));
    const uint64_t rowBytes = wbmpformat::packedRowBytes(uint64_t(width));
    rowStride = DWORD(rowBytes);
    std::free(pixelBlock);
    pixelBlock = nullptr;
    bitsPosition = nullptr;

    // Zeroed, so that the rows a short file does not supply are black and
    // the bytes between the rows and the trailer are defined.
    pixelBlock = static_cast<unsigned char *>(std::calloc(size_t(blockBytes), 1));
    if (!pixelBlock) return false;
    bitsPosition = pixelBlock;
    writeTrailer(pixelBlock, infoHeader);

    // Only the rows are read: nothing after the last row belongs to the
    // picture. How much a short file supplied is not an error.
    const size_t rowsRead = file.readAt(pos, pixelBlock, size_t(rowBytes * uint64_t(height)));

    // The drawing buffer holds the rows at the DIB's 4-byte stride with zero
    // padding. It starts zeroed, so rows the file did not supply need no
    // copy; a huge header over a short file costs no more than the file.
    auto *drawing = static_cast<unsigned char *>(std::calloc(infoHeader.biSizeImage, 1));
    if (!drawing) return false;
    const uint64_t suppliedRows = (rowsRead + rowBytes - 1) / rowBytes;
    if (rowBytes == stride) {
        std::memcpy(drawing, pixelBlock, size_t(suppliedRows * rowBytes));
    } else {
        for (uint64_t y = 0; y < suppliedRows; ++y)
            std::memcpy(drawing + y * stride, pixelBlock + y * rowBytes, size_t(rowBytes));
    }
    SaveImage(infoHeader, drawing);
    std::free(drawing);
    return true;
}
