// Reading a file's comments. The capture date comes from the file's Exif
// block, parsed by libexif: the moment the picture was taken
// (DateTimeOriginal), else the moment it was digitised (DateTimeDigitized),
// else the moment the file was last changed (DateTime), as the camera wrote
// it ("2008:01:15 12:30:45").
#include "file/file_comment.h"

#include <libexif/exif-data.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "file/exif_block.h"

namespace tk {

namespace {

struct ExifDataRelease {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

// Where each date tag is looked for: where the Exif standard puts it first,
// then the other directories, where some writers misplace it.
struct DateTag {
    ExifTag tag;
    ExifIfd directories[3];
};

constexpr DateTag kDateTags[] = {
    {EXIF_TAG_DATE_TIME_ORIGINAL, {EXIF_IFD_EXIF, EXIF_IFD_0, EXIF_IFD_1}},
    {EXIF_TAG_DATE_TIME_DIGITIZED, {EXIF_IFD_EXIF, EXIF_IFD_0, EXIF_IFD_1}},
    {EXIF_TAG_DATE_TIME, {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_1}},
};

// The text of an ASCII entry up to its first zero byte. Blanks between the
// colons are how an unknown date is written: such an entry counts as absent.
bool entryText(const ExifEntry *entry, std::string &text) {
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data) return false;
    const char *bytes = reinterpret_cast<const char *>(entry->data);
    const size_t length = strnlen(bytes, entry->size);
    text.assign(bytes, length);
    return text.find_first_not_of(" :") != std::string::npos;
}

bool captureDateText(ExifData *data, std::string &text) {
    for (const DateTag &date : kDateTags)
        for (ExifIfd directory : date.directories)
            if (entryText(exif_content_get_entry(data->ifd[directory], date.tag), text))
                return true;
    return false;
}

// The capture date of the file with its terminating zero; empty when the
// file holds none. A status below 1 when the file cannot be read.
int readCaptureDate(const unsigned short *path, std::string &comment) {
    std::vector<uint8_t> block;
    const int status = readExifBlock(path, block);
    if (status != TK_SUCCESS || block.empty()) return status;
    ExifDataPtr data(exif_data_new());
    if (!data) return TK_ERR_NO_MEMORY;
    // Taken as written: the parser's repairs would add entries the file
    // does not hold.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block.data(), unsigned(block.size()));
    std::string text;
    if (captureDateText(data.get(), text)) comment.assign(text.c_str(), text.size() + 1);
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
