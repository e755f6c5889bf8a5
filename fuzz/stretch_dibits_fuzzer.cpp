// StretchDIBits on arbitrary bytes: a DIB header, its masks and colour table
// and its bits from the input, drawn with a fuzzed source and destination
// rectangle, stretch mode, colour usage and raster operation into a memory
// device context holding a small bitmap of a fuzzed depth.
//
// The caller of StretchDIBits promises bits for every row the header
// describes; the target keeps that promise, handing exactly the info record
// and the bits the header asks for (the input's bytes, zeros where it ends),
// so that the sanitizer sees any read past them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "win_gdi.h"

namespace {

// Bits of a DIB beyond this are not handed over: the input is far smaller,
// and allocating such a block on every run would only slow the fuzzer.
constexpr uint64_t kMaxBitsBytes = uint64_t(16) << 20;
// Bytes of the drawing parameters before the info record.
constexpr size_t kParameterBytes = 20;

int16_t readInt16(const uint8_t *bytes) {
    int16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// Takes `count` bytes of the input from `*offset` on, zeros past its end.
std::vector<uint8_t> take(const uint8_t *data, size_t size, size_t *offset, size_t count) {
    std::vector<uint8_t> bytes(count, 0);
    if (*offset < size) std::memcpy(bytes.data(), data + *offset, std::min(count, size - *offset));
    *offset += count;
    return bytes;
}

// The bytes of the info record the header asks for: the header (of the size
// it names, when that is one of the known sizes), the masks that follow a
// plain header with bit fields, and the colour table of a palette picture.
size_t infoRecordBytes(const BITMAPINFOHEADER &header) {
    // The plain header and its later versions, which add fields after it.
    const bool known = header.biSize == 40 || header.biSize == 52 || header.biSize == 56 ||
                       header.biSize == 108 || header.biSize == 124;
    const size_t headerBytes = known ? header.biSize : sizeof(BITMAPINFOHEADER);
    size_t bytes = headerBytes;
    if (header.biCompression == BI_BITFIELDS && headerBytes == 40) bytes += 12;
    if (header.biBitCount >= 1 && header.biBitCount <= 8) {
        const uint32_t most = 1u << header.biBitCount;
        const uint32_t used =
            header.biClrUsed == 0 || header.biClrUsed > most ? most : header.biClrUsed;
        bytes += 4 * size_t(used);
    }
    return bytes;
}

// The bytes of the bits the header describes: rows padded to 4 bytes; 0
// when the header describes no drawable picture.
uint64_t bitsBytes(const BITMAPINFOHEADER &header) {
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return 0;
    const uint64_t rows =
        uint64_t(header.biHeight < 0 ? -int64_t(header.biHeight) : int64_t(header.biHeight));
    const uint64_t stride = (uint64_t(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    return stride * rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < kParameterBytes + sizeof(BITMAPINFOHEADER)) return 0;
    int16_t rect[8];
    for (int i = 0; i < 8; ++i) rect[i] = readInt16(data + 2 * i);
    constexpr UINT kTargetDepths[] = {1, 4, 8, 16, 24, 32, 32, 32};
    const UINT targetDepth = kTargetDepths[data[16] & 0x7];
    const int targetWidth = 1 + data[17] % 64;
    const int targetHeight = 1 + data[18] % 64;
    const uint8_t mode = data[19];
    constexpr DWORD kRops[] = {
        SRCCOPY,    SRCPAINT,  SRCAND,    SRCINVERT,
        NOTSRCCOPY, BLACKNESS, WHITENESS, 0x00BB0226};  // the last is no raster operation
    const DWORD rop = kRops[mode & 0x7];
    const int stretchMode = mode & 0x8 ? HALFTONE : COLORONCOLOR;
    const UINT usage = mode & 0x10 ? DIB_PAL_COLORS : DIB_RGB_COLORS;

    BITMAPINFOHEADER header;
    std::memcpy(&header, data + kParameterBytes, sizeof(header));
    size_t offset = kParameterBytes;
    std::vector<uint8_t> info = take(data, size, &offset, infoRecordBytes(header));
    const uint64_t wanted = bitsBytes(header);
    if (wanted > kMaxBitsBytes) return 0;
    // A header of no drawable picture still gets a few bytes, which its
    // refusal must not read past.
    std::vector<uint8_t> bits = take(data, size, &offset, wanted ? size_t(wanted) : 4);

    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) std::abort();
    HBITMAP target = CreateBitmap(targetWidth, targetHeight, 1, targetDepth, nullptr);
    if (!target) {
        DeleteDC(dc);
        return 0;
    }
    HGDIOBJ previous = SelectObject(dc, target);
    SetStretchBltMode(dc, stretchMode);
    StretchDIBits(dc, rect[0], rect[1], rect[2], rect[3], rect[4], rect[5], rect[6], rect[7],
                  bits.data(), reinterpret_cast<const BITMAPINFO *>(info.data()), usage, rop);
    SelectObject(dc, previous);
    DeleteObject(target);
    DeleteDC(dc);
    return 0;
}
