/*
 * Feeds giflib from a source at a position kept in GifSourceInput, and walks GIF data blocks
 * without decoding them. For a frame whose data was cut, mendOfCutData works out a corrected view
 * once, and readGifFromSource then applies it to each read, leaving the source unchanged.
 */
#include "file/codecs/gif_input.h"

#include <algorithm>

#include "toolkit_records.h"

namespace tk {

int readGifFromSource(GifFileType *gif, GifByteType *out, int length) {
    auto *input = static_cast<GifSourceInput *>(gif->UserData);
    // A negative length would turn into a huge unsigned count below.
    if (length <= 0) return 0;
    const GifSourceInput::Mend &mend = input->mend;
    const uint64_t at = input->position;
    size_t count = 0;
    if (at < mend.dataEnd)
        count =
            input->source->readAt(at, out, size_t(std::min<uint64_t>(length, mend.dataEnd - at)));
    // Unmended, `cutAt` is UINT64_MAX, so the difference never falls below `count` and no byte is
    // replaced.
    if (mend.cutAt >= at && mend.cutAt - at < count) out[mend.cutAt - at] = mend.cutLength;
    // Past the mended data: the end of its blocks, then the trailer.
    if (input->mended())
        for (; count < size_t(length) && at + count < mend.dataEnd + 2; ++count)
            out[count] = at + count == mend.dataEnd ? 0x00 : 0x3B;
    // Short reads advance too: FrameReader::dataCut compares this position with the file size.
    input->position += count;
    return int(count);
}

bool gifByteAt(const GifSourceInput &input, uint64_t offset, uint8_t *byte) {
    return input.source->readExact(offset, byte, 1);
}

GifSourceInput::Mend mendOfCutData(const GifSourceInput &input, uint64_t dataStart) {
    uint64_t size = 0;
    GifSourceInput::Mend mend;
    if (!input.source->size(&size) || size == 0) return mend;
    mend.dataEnd = size - 1;  // the trailer
    uint64_t at = dataStart;
    uint8_t length = 0;
    while (at < mend.dataEnd && gifByteAt(input, at, &length)) {
        // With dataEnd 100, a block at 90 of length 20 would end at 111, so cutLength becomes 9,
        // for bytes 91 to 99.
        if (at + 1 + length > mend.dataEnd) {
            mend.cutAt = at;
            mend.cutLength = uint8_t(mend.dataEnd - at - 1);
            break;
        }
        at += uint64_t(length) + 1;
    }
    return mend;
}

bool gifEndsWithTrailer(const GifSourceInput &input) {
    uint64_t size = 0;
    uint8_t last = 0;
    // The size test comes first, as `size - 1` would wrap for an empty file.
    return input.source->size(&size) && size > 0 && gifByteAt(input, size - 1, &last) &&
           last == 0x3B;
}

bool gifHeaderTruncated(const GifSourceInput &input) {
    constexpr size_t kScreenEnd = 13;  // signature and screen descriptor
    uint8_t flags = 0, last = 0;
    if (!gifByteAt(input, kScreenEnd - 1, &last) || !gifByteAt(input, 10, &flags)) return true;
    // Three bytes per entry: size bits of 7 give 3 << 8 = 768 bytes, so byte 780 must exist.
    const size_t table = (flags & 0x80) ? size_t(3) << ((flags & 7) + 1) : 0;
    return table > 0 && !gifByteAt(input, kScreenEnd + table - 1, &last);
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

bool readGifImageDescriptor(GifFileType *gif) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    GifFreeSavedImages(gif);
    // Pointer and count are reset together, so that giflib starts a new array at the next
    // descriptor.
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
    return true;
}

bool skipGifImageData(GifFileType *gif) {
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
    // giflib sets `block` to null at the empty block ending the chain, which leaves the input at
    // the next record.
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

}  // namespace tk
