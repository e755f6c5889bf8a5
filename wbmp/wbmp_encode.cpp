// Writing the picture memory as a WBMP type-0 file.
//
// The file is written to a temporary file beside the target and renamed
// over it only once it is complete, so that a failed write never leaves a
// damaged file or destroys the one that was there.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "CExtWbmp.h"
#include "internal/wbmp_format.h"
#include "win_kernel.h"

namespace {

// The target's folder part, up to and including the last separator; empty
// for a bare name (the current folder).
CStringT folderOf(const CStringT &path) {
    const int separator = path.ReverseFind(u'/');
    return separator < 0 ? CStringT() : path.Left(separator + 1);
}

CStringT decimal(unsigned long value) {
    WCHAR digits[24];
    int count = 0;
    do {
        digits[count++] = WCHAR(u'0' + value % 10);
        value /= 10;
    } while (value);
    CStringT text;
    while (count > 0) text += digits[--count];
    return text;
}

// Opens a new, hidden file in the target's folder; its name goes to `name`.
// The file is created exclusively, so no other file is ever overwritten; a
// name already taken moves on to the next.
FILE *openTemporaryBeside(const CStringT &target, CStringT &name) {
    static const WCHAR kPrefix[] = {u'.', u'~', u'w', u'b', u'm', u'p', u'-', 0};
    static const WCHAR kSuffix[] = {u'.', u't', u'm', u'p', 0};
    static const WCHAR kCreateBinary[] = {u'w', u'b', u'x', 0};
    // Encodes on other threads draw names from the same counter.
    static std::atomic<unsigned long> counter{0};
    const CStringT folder = folderOf(target);
    const unsigned long process = static_cast<unsigned long>(getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = folder + kPrefix + decimal(process) + u'-' + decimal(++counter) + kSuffix;
        errno = 0;
        if (FILE *file = _wfopen(name.GetString(), kCreateBinary)) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

}  // namespace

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

    CStringT temporary;
    FILE *file = openTemporaryBeside(path, temporary);
    if (!file) return false;
    bool written = std::fwrite(header, 1, headerBytes, file) == headerBytes;
    written = written && std::fwrite(pixelBlock, 1, pixelBytes, file) == pixelBytes;
    // Buffered bytes reach the disk at the close: its failure is a failed write.
    written = (std::fclose(file) == 0) && written;
    if (!written || _wrename(temporary.GetString(), path.GetString()) != 0) {
        DeleteFileW(temporary.GetString());
        return false;
    }

    std::free(pixelBlock);
    pixelBlock = nullptr;
    bitsPosition = nullptr;
    return true;
}
