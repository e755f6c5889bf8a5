// The WBMP decoder on arbitrary bytes: Decode of a file holding them, the
// members that address the picture memory, the monochrome bitmap, a copy,
// and, for pictures small enough, an Encode that must give back a file the
// decoder reads to the same picture.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "CExtWbmp.h"
#include "win_gdi.h"
#include "win_kernel.h"

namespace {

// One folder per process, made on first use, for the input and the output.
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

void writeInput(const std::string &path, const uint8_t *data, size_t size) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    if (size && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

// Reads every address the codec hands out, so that the sanitizer sees one
// outside the picture memory.
unsigned touchPictureMemory(CExtWbmp &codec) {
    unsigned sum = 0;
    if (!codec.IsValid()) return sum;
    const uint32_t rowBytes = uint32_t((uint64_t(codec.infoHeader.biWidth) + 7) / 8);
    const DWORD rows = DWORD(codec.infoHeader.biHeight);
    for (DWORD row : {DWORD(0), rows / 2, rows - 1, rows, rows + 1, DWORD(0xFFFFFFFF)}) {
        const unsigned char *bits = codec.GetBits(row);
        if (!bits) continue;
        if (row >= rows) std::abort();  // no address beyond the last row
        for (uint32_t i = 0; i < rowBytes; ++i) sum += bits[i];
    }
    if (const tagRGBQUAD *colors = codec.GetPalette())
        for (DWORD i = 0; i < codec.infoHeader.biClrUsed; ++i) sum += colors[i].rgbRed;
    codec.SetGrayPalette();
    return sum;
}

// True for headers whose work is slow only under the sanitizers and reaches
// no code that a smaller picture does not: a drawing of more than 2^18
// pixels (seconds of shadow-memory work), or a picture memory of more than
// 64 MiB that a short file leaves untouched (the sanitizer poisons all of
// it on allocation and release). Headers refused for size, and pictures
// too large to draw but small in memory, still run. Read here on its own,
// as the format describes it.
bool slowUnderSanitizers(const uint8_t *data, size_t size) {
    const size_t area = size < 20 ? size : 20;
    if (area < 2 || data[0] != 0 || data[1] != 0) return false;
    size_t at = 2;
    uint32_t sides[2] = {0, 0};
    for (uint32_t &side : sides) {
        bool ended = false;
        while (at < area && !ended) {
            side = side * 128u + (data[at] & 0x7Fu);
            ended = (data[at++] & 0x80) == 0;
        }
        if (!ended) return false;
    }
    const int64_t width = int32_t(sides[0]), height = int32_t(sides[1]);
    if (width <= 0 || height <= 0) return false;
    const int64_t memory = (width + 31) / 32 * 4 * height + 48;
    if (memory > (int64_t(1) << 26) && memory <= int64_t(UINT32_MAX)) return true;
    const int64_t pixels = width * height;
    return width <= 65535 && height <= 65535 && pixels > (int64_t(1) << 18) &&
           pixels <= (int64_t(1) << 28);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (slowUnderSanitizers(data, size)) return 0;
    const std::string input = scratchFolder() + "/input.wbmp";
    const std::string output = scratchFolder() + "/output.wbmp";
    writeInput(input, data, size);

    CExtWbmp codec;
    CStringT inputPath(input.c_str());
    if (!codec.Decode(inputPath)) return 0;
    volatile unsigned sink = touchPictureMemory(codec);
    (void)sink;

    const LONG width = codec.infoHeader.biWidth;
    const LONG height = codec.infoHeader.biHeight;
    if (int64_t(width) * height <= (int64_t(1) << 16)) {
        HBITMAP monochrome = nullptr;
        codec.GetBitmapHandle(monochrome);
        if (monochrome) DeleteObject(monochrome);
        CExtWbmp copy(codec);
        copy = codec;
    }
    if (width > 255 || height > 255) return 0;

    // What the encoder writes, the decoder reads back to the same rows.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::string rows(static_cast<const char *>(codec.GetDib()), rowBytes * size_t(height));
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
