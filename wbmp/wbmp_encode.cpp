// Writing the picture memory as a WBMP type-0 file.
//
// The file replaces the target as a whole (AtomicFile), so that a failed
// write never leaves a damaged file or destroys the one that was there.
#include <cstdlib>

#include "CExtWbmp.h"
#include "atomic_file.h"
#include "internal/wbmp_format.h"

bool CExtWbmp::Encode(CStringT &path) {
    if (!pixelBlock) return false;
    if (infoHeader.biWidth > wbmpformat::kMaxEncodedSide ||
        infoHeader.biHeight > wbmpformat::kMaxEncodedSide || infoHeader.biBitCount != 1)
        return false;
    // No WBMP picture is empty, and a negative size has no multi-byte form.
    if (infoHeader.biWidth < 1 || infoHeader.biHeight < 1) return false;

    uint8_t header[6] = {0, 0};
    size_t headerBytes = 2;
    headerBytes += wbmpformat::writeMultiByte(uint32_t(infoHeader.biWidth), header + headerBytes);
    headerBytes += wbmpformat::writeMultiByte(uint32_t(infoHeader.biHeight), header + headerBytes);
    // The rows follow each other in the picture memory with no padding, as
    // in the file.
    const size_t rowBytes = size_t(wbmpformat::packedRowBytes(uint64_t(infoHeader.biWidth)));
    const size_t pixelBytes = rowBytes * size_t(infoHeader.biHeight);

    AtomicFile file;
    if (!file.open(path.GetString()) || !file.write(header, headerBytes) ||
        !file.write(pixelBlock, pixelBytes) || !file.commit())
        return false;

    std::free(pixelBlock);
    pixelBlock = nullptr;
    bitsPosition = nullptr;
    return true;
}
