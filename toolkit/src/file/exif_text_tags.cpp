// The text entries of an Exif block, parsed by libexif as the capture date
// is (exif_date.cpp).
#include "file/exif_text_tags.h"

#include <libexif/exif-data.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "toolkit_records.h"

namespace tk {

namespace {

struct ExifDataRelease {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};

struct Collect {
    bool inExifDirectory;
    std::vector<ExifTextTag> *tags;
    bool outOfMemory = false;
};

void collectEntry(ExifEntry *entry, void *context) {
    auto *collect = static_cast<Collect *>(context);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data) return;
    const char *bytes = reinterpret_cast<const char *>(entry->data);
    collect->tags->push_back({collect->inExifDirectory, uint16_t(entry->tag),
                              std::string(bytes, strnlen(bytes, entry->size))});
}

}  // namespace

int exifTextTags(const uint8_t *block, size_t size, std::vector<ExifTextTag> *tags) {
    tags->clear();
    if (!block || size == 0 || size > UINT_MAX) return TK_SUCCESS;
    std::unique_ptr<ExifData, ExifDataRelease> data(exif_data_new());
    if (!data) return TK_ERR_NO_MEMORY;
    // Taken as written: the parser's repairs would add entries the file
    // does not hold.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block, unsigned(size));
    Collect picture{false, tags};
    exif_content_foreach_entry(data->ifd[EXIF_IFD_0], collectEntry, &picture);
    Collect exif{true, tags};
    exif_content_foreach_entry(data->ifd[EXIF_IFD_EXIF], collectEntry, &exif);
    if (picture.outOfMemory || exif.outOfMemory) {
        tags->clear();
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace tk
