// Reading a file's comments. The capture date comes from the file's Exif
// block, found here and parsed with libexif (exif_date.h).
#include "file/file_comment.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "file/exif_block.h"
#include "file/exif_date.h"

namespace tk {

namespace {

// The capture date of the file with its terminating zero; empty when the
// file holds none. A status below 1 when the file cannot be read.
int readCaptureDate(const unsigned short *path, std::string &comment) {
    std::vector<uint8_t> block;
    const int status = readExifBlock(path, block);
    if (status != TK_SUCCESS || block.empty()) return status;
    std::string text;
    if (const int parsed = exifCaptureDate(block.data(), block.size(), text); parsed != TK_SUCCESS)
        return parsed;
    if (!text.empty()) comment.assign(text.c_str(), text.size() + 1);
    return TK_SUCCESS;
}

}  // namespace

int readFileComment(const unsigned short *path, int32_t commentType, unsigned char *buffer,
                    int32_t bufferSize, struct_load_options *options) {
    if (commentType != TK_COMMENT_CAPTURE_DATE) return TK_ERR_INVALID_PARAM;
    // A size query passes no buffer and length 0; a read passes a buffer.
    if (buffer ? bufferSize < 1 : bufferSize != 0) return TK_ERR_INVALID_PARAM;
    if (options && options->uStructSize != sizeof(struct_load_options)) return TK_ERR_STRUCT_SIZE;
    std::string comment;
    try {
        const int status = readCaptureDate(path, comment);
        if (status != TK_SUCCESS) return status;
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    if (comment.empty()) return 0;
    const int32_t size = int32_t(comment.size());
    if (!buffer) return size;
    // A shorter buffer gets the start of the text, still zero-terminated.
    const int32_t copied = bufferSize < size ? bufferSize : size;
    std::memcpy(buffer, comment.data(), size_t(copied));
    buffer[copied - 1] = 0;
    return copied;
}

}  // namespace tk
