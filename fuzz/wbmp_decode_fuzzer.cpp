// The WBMP decoder on arbitrary bytes: Decode of a memory file holding them
// (the decoder reads paths only; a memory file opens as a regular file and
// costs no disk write per run), judged
// against the header reader that inspection uses, the members that address
// the picture memory, the drawing and the monochrome bitmap (made exactly
// for pictures within the picture limits), a copy, and, for pictures small
// enough, an Encode that must give back a file the decoder reads to the
// same picture.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "CExtWbmp.h"
#include "internal/wbmp_header.h"
#include "memory_file.h"
#include "picture_limits.h"
#include "win_gdi.h"
#include "win_kernel.h"

namespace {

// One folder per process, made on first use, for the encoder's output (the
// encoder replaces its target through a temporary file in the same folder,
// so it needs a real folder).
const std::string &scratchFolder() {
    static const std::string *folder = [] {
        // A memory-backed folder when there is one: the files are written
        // and read on every run.
        const char *base = std::getenv("TMPDIR");
        if (!base || !*base) base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/wbmp-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return new std::string(pattern);  // kept to the end of the process
    }();
    static const bool removedAtExit =
        std::atexit([] { std::filesystem::remove_all(*folder); }) == 0;
    (void)removedAtExit;
    return *folder;
}

// Reads every address the codec hands out, so that the sanitizer sees one
// outside the picture memory: the first and last byte of each row handed
// out (a row lies inside the block when both ends do), whatever its length.
unsigned touchPictureMemory(CExtWbmp &codec) {
    unsigned sum = 0;
    if (!codec.IsValid()) return sum;
    const uint32_t rowBytes = uint32_t((uint64_t(codec.infoHeader.biWidth) + 7) / 8);
    const DWORD rows = DWORD(codec.infoHeader.biHeight);
    for (DWORD row : {DWORD(0), rows / 2, rows - 1, rows, rows + 1, DWORD(0xFFFFFFFF)}) {
        const unsigned char *bits = codec.GetBits(row);
        if (!bits) continue;
        if (row >= rows) std::abort();  // no address beyond the last row
        sum += bits[0] + bits[rowBytes - 1];
    }
    if (const tagRGBQUAD *colors = codec.GetPalette())
        for (DWORD i = 0; i < codec.infoHeader.biClrUsed; ++i) sum += colors[i].rgbRed;
    codec.SetGrayPalette();
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static fuzzharness::MemoryFile input;
    input.write(data, size);

    // The header reader that inspection uses judges the file as the decoder
    // does: what one refuses, the other refuses.
    const wbmpformat::WbmpHeader header = wbmpformat::readHeader(data, size);
    CExtWbmp codec;
    CStringT inputPath(input.path().c_str());
    const bool decoded = codec.Decode(inputPath);
    if (decoded != header.accepted()) std::abort();
    if (!decoded) return 0;
    const LONG width = codec.infoHeader.biWidth;
    const LONG height = codec.infoHeader.biHeight;
    if (width != header.width || height != header.height) std::abort();
    volatile unsigned sink = touchPictureMemory(codec);
    (void)sink;

    // Pictures within the picture limits are drawn, at one bit a pixel;
    // larger ones never reach a device bitmap.
    const bool drawable = PictureLimits::fits(width, height);
    if ((codec.conversionBitmap != nullptr) != drawable) std::abort();
    HBITMAP monochrome = nullptr;
    codec.GetBitmapHandle(monochrome);
    if ((monochrome != nullptr) != drawable) std::abort();
    if (monochrome) DeleteObject(monochrome);
    // A copy duplicates the whole picture memory, which a huge header over
    // a short file leaves untouched; copies are made of small pictures.
    if (codec.GetSize() <= (1 << 20)) {
        CExtWbmp copy(codec);
        copy = codec;
    }
    if (width > 255 || height > 255) return 0;

    // What the encoder writes, the decoder reads back to the same rows.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::string rows(static_cast<const char *>(codec.GetDib()), rowBytes * size_t(height));
    const std::string output = scratchFolder() + "/output.wbmp";
    CStringT outputPath(output.c_str());
    if (!codec.Encode(outputPath)) std::abort();
    CExtWbmp again;
    if (!again.Decode(outputPath) || again.infoHeader.biWidth != width ||
        again.infoHeader.biHeight != height ||
        std::memcmp(again.GetDib(), rows.data(), rows.size()) != 0)
        std::abort();
    DeleteFileW(outputPath.GetString());
    return 0;
}
