// Capture dates parsed from an Exif block by libexif. The moment the
// picture was taken (DateTimeOriginal), else the moment it was digitised
// (DateTimeDigitized), else the moment the file was last changed
// (DateTime), as the camera wrote it ("2008:01:15 12:30:45").
//
// libexif is linked into the toolkit: it is one small library with no
// others behind it, and mapping it costs a program 0.08 ms at start-up
// (`hyperfine -N --warmup 20 --runs 300`: a program printing a line 1.069 ms,
// the same linking libexif 1.153 ms), less than a module's opening would.
#include "file/exif_date.h"

#include <libexif/exif-data.h>

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "toolkit_records.h"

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

}  // namespace

int exifCaptureDate(const uint8_t *block, size_t size, std::string &text) {
    text.clear();
    if (!block || size == 0 || size > UINT_MAX) return TK_SUCCESS;
    ExifDataPtr data(exif_data_new());
    if (!data) return TK_ERR_NO_MEMORY;
    // Taken as written: the parser's repairs would add entries the file
    // does not hold, and it would drop a tag found in a directory the
    // standard does not record it in, which is where the misplaced dates
    // above are looked for.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(data.get(), block, unsigned(size));
    try {
        if (!captureDateText(data.get(), text)) text.clear();
    } catch (const std::bad_alloc &) {
        text.clear();
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace tk
