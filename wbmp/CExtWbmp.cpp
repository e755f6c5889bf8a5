// The codec object: its lifecycle, its copies and the members that address
// the picture memory.
//
// Layout of the picture memory after Decode (biSizeImage + 48 bytes, the
// size of a packed one-bit DIB):
//
//   [0, rowBytes * h)              the file's rows as they stand in the file:
//                                  rowBytes = ceil(w / 8) bytes a row, top
//                                  row first, no padding; rows a short file
//                                  does not supply are zero (black)
//   [rowBytes * h, biSizeImage)    zero
//   [biSizeImage, +40)             a copy of infoHeader
//   [biSizeImage + 40, +8)         the colour table: black, then white
//
// Rows start at the first byte so that the encoder writes them back exactly
// as they were read; the header and colour table sit in the room that the
// packed rows leave at the end, so that every address the DIB-addressing
// members hand out lies inside the block and names what it claims to.
#include "CExtWbmp.h"

#include <cstdlib>
#include <cstring>

#include "internal/wbmp_drawing.h"
#include "internal/wbmp_format.h"

namespace {

// A heap copy of `bytes` bytes of `source`; null when source is null or the
// copy cannot be made.
unsigned char *duplicateBlock(const unsigned char *source, uint64_t bytes) {
    if (!source || bytes == 0 || bytes > SIZE_MAX) return nullptr;
    auto *copy = static_cast<unsigned char *>(std::malloc(size_t(bytes)));
    if (copy) std::memcpy(copy, source, size_t(bytes));
    return copy;
}

}  // namespace

CExtWbmp::CExtWbmp()
    : infoHeader{},
      pixelBlock(nullptr),
      bitsPosition(nullptr),
      rowStride(0),
      fileWidth(0),
      fileHeight(0),
      conversionBitmap(nullptr) {}

// A copy holds its own picture memory and its own device bitmap, so that
// each block and each bitmap is released exactly once, by its owner.
CExtWbmp::CExtWbmp(const CExtWbmp &other)
    : infoHeader(other.infoHeader),
      pixelBlock(
          duplicateBlock(other.pixelBlock, wbmpformat::pictureMemoryBytes(other.infoHeader))),
      bitsPosition(nullptr),
      rowStride(other.rowStride),
      fileWidth(other.fileWidth),
      fileHeight(other.fileHeight),
      conversionBitmap(wbmpdrawing::duplicateDeviceBitmap(other.conversionBitmap)) {
    if (pixelBlock && other.bitsPosition)
        bitsPosition = pixelBlock + (other.bitsPosition - other.pixelBlock);
}

CExtWbmp &CExtWbmp::operator=(const CExtWbmp &other) {
    if (this == &other) return *this;
    // Make the copies first, then give up what this object held.
    unsigned char *block =
        duplicateBlock(other.pixelBlock, wbmpformat::pictureMemoryBytes(other.infoHeader));
    HBITMAP bitmap = wbmpdrawing::duplicateDeviceBitmap(other.conversionBitmap);
    std::free(pixelBlock);
    if (conversionBitmap) DeleteObject(conversionBitmap);

    infoHeader = other.infoHeader;
    pixelBlock = block;
    bitsPosition =
        block && other.bitsPosition ? block + (other.bitsPosition - other.pixelBlock) : nullptr;
    rowStride = other.rowStride;
    fileWidth = other.fileWidth;
    fileHeight = other.fileHeight;
    conversionBitmap = bitmap;
    return *this;
}

CExtWbmp::~CExtWbmp() {
    std::free(pixelBlock);
    // The object owns its device bitmap until a caller takes it (and sets
    // the member to none).
    if (conversionBitmap) DeleteObject(conversionBitmap);
}

void *CExtWbmp::GetDib() { return pixelBlock; }

bool CExtWbmp::IsValid() const { return pixelBlock != nullptr; }

LONG CExtWbmp::GetSize() {
    // Computed in 32 bits and reinterpreted, as the record's size type holds.
    return LONG(uint32_t(wbmpformat::pictureMemoryBytes(infoHeader)));
}

DWORD CExtWbmp::GetPaletteSize() { return 4 * infoHeader.biClrUsed; }

// The colour table at the end of the picture memory (black, white), or none
// without picture memory or colours.
tagRGBQUAD *CExtWbmp::GetPalette() const {
    if (!pixelBlock || infoHeader.biClrUsed == 0) return nullptr;
    return reinterpret_cast<tagRGBQUAD *>(pixelBlock + infoHeader.biSizeImage + infoHeader.biSize);
}

// Row `row` of the picture as it stands in the picture memory: rowStride
// (ceil(width / 8)) bytes, top row first. None without picture memory and
// for a row at or beyond the picture's height.
unsigned char *CExtWbmp::GetBits(DWORD row) {
    if (!pixelBlock || infoHeader.biHeight <= 0 || row >= DWORD(infoHeader.biHeight))
        return nullptr;
    const uint64_t end = (uint64_t(row) + 1) * rowStride;
    if (end > infoHeader.biSizeImage) return nullptr;
    return pixelBlock + uint64_t(row) * rowStride;
}

// Gives the colour table an even ramp of grays from black to white; with
// the two colours of a decoded picture that is black and white.
void CExtWbmp::SetGrayPalette() {
    tagRGBQUAD *colors = GetPalette();
    const DWORD count = infoHeader.biClrUsed;
    if (!colors || count < 2) return;
    const DWORD step = 255 / (count - 1);
    for (DWORD i = 0; i < count; ++i) {
        const BYTE level = BYTE((i * step) % 256);
        colors[i].rgbBlue = level;
        colors[i].rgbGreen = level;
        colors[i].rgbRed = level;
    }
}
