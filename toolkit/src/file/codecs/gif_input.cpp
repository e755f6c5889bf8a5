/*
 * Feeds giflib from bytes in memory and answers what the GIF readers ask around it. The read
 * callback advances the position kept in the handle's UserData, so later reads continue where the
 * last stopped; the other helpers keep no state.
 */
#include "file/codecs/gif_input.h"

#include <algorithm>
#include <cstring>

#include "toolkit_records.h"

namespace tk {

int readGifFromMemory(GifFileType *gif, GifByteType *out, int length) {
    auto *input = static_cast<GifMemoryInput *>(gif->UserData);
    if (length <= 0) return 0;
    const size_t available = input->size - input->position;
    const size_t count = std::min(available, size_t(length));
    std::memcpy(out, input->data + input->position, count);
    input->position += count;
    return int(count);
}

bool gifHeaderTruncated(const GifMemoryInput &input) {
    constexpr size_t kScreenEnd = 13;  // signature and screen descriptor
    if (input.size < kScreenEnd) return true;
    const uint8_t flags = input.data[10];
    // With flags 0x87 the table takes 3 << 8 = 768 bytes, so anything under 781 bytes is
    // truncated.
    const size_t table = (flags & 0x80) ? size_t(3) << ((flags & 7) + 1) : 0;
    return input.size < kScreenEnd + table;
}

int statusOfGifError(int error) {
    switch (error) {
        case D_GIF_ERR_READ_FAILED:
            return TK_ERR_INCOMPLETE;
        case D_GIF_ERR_NOT_ENOUGH_MEM:
            return TK_ERR_NO_MEMORY;
        default:
            return TK_ERR_FILE_CORRUPT;
    }
}

int32_t interlacedRow(int32_t line, int32_t height) {
    static const int32_t kStart[4] = {0, 4, 2, 1};
    static const int32_t kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int32_t rows =
            kStart[pass] < height ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (line < rows) return kStart[pass] + line * kStep[pass];
        line -= rows;
    }
    return -1;
}

bool skipGifImageData(GifFileType *gif) {
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

}  // namespace tk
