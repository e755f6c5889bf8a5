// Reading a file's comments. The capture date comes from the file's Exif
// block, which its codec finds through its own library, and is parsed with
// libexif (exif_date.h).
#include "file/file_comment.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "file/exif_date.h"
#include "file/load_pipeline.h"
#include "file/source.h"

namespace tk {

namespace {

// The file's Exif block; empty when it holds none, or its structure breaks
// off before one. TK_ERR_FILE_OPEN, TK_ERR_FILE_READ, TK_ERR_FILE_FORMAT for
// bytes of no format the toolkit knows, TK_ERR_NO_CODEC when the format's
// codec cannot be opened.
int readExifBlock(const unsigned short *path, const struct_load_options *options,
                  std::vector<uint8_t> &block) {
    block.clear();
    PathSource opened;
    if (int status = opened.open(path, options); status != TK_SUCCESS) return status;
    Source &source = opened.source();
    int status = TK_SUCCESS;
    const Codec *codec = codecOfSource(source, &status);
    if (!codec) return status;
    if (!codec->readExif) {
        // A format that holds no Exif block; unless its codec's module
        // cannot be opened, which its header read says.
        ImageInfo header;
        const int read = codec->readInfo(source, DecodeRequest{}, &header);
        return read == TK_ERR_NO_CODEC ? read : TK_SUCCESS;
    }
    status = withSourceError(source, codec->readExif(source, &block));
    if (status == TK_SUCCESS) return status;
    block.clear();
    return status == TK_ERR_NO_CODEC || status == TK_ERR_FILE_READ ? status : TK_SUCCESS;
}

// The capture date of the file with its terminating zero; empty when the
// file holds none. A status below 1 when the file cannot be read.
int readCaptureDate(const unsigned short *path, const struct_load_options *options,
                    std::string &comment) {
    std::vector<uint8_t> block;
    const int status = readExifBlock(path, options, block);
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
        const int status = readCaptureDate(path, options, comment);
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
