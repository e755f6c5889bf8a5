// The Exif orientation, read with libexif (as the capture date is), and
// rewritten in the block's own bytes so that a converted file's Exif block
// keeps everything else exactly as the camera wrote it.
#include "file/exif_orientation.h"

#include <libexif/exif-data.h>

#include <climits>
#include <memory>
#include <new>

#include "file/codecs/codec.h"
#include "file/codecs/exif_payload.h"
#include "file/source.h"

namespace tk {

namespace {

struct ExifDataRelease {
    void operator()(ExifData *data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataRelease>;

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kDirectoryEntryBytes = 12;

// Reads and writes the TIFF structure's 16- and 32-bit numbers in its own
// byte order.
struct TiffBytes {
    uint8_t *data;
    size_t size;
    bool bigEndian;

    bool has(size_t offset, size_t count) const { return offset <= size && count <= size - offset; }
    uint16_t u16(size_t at) const {
        return bigEndian ? uint16_t(data[at] << 8 | data[at + 1])
                         : uint16_t(data[at + 1] << 8 | data[at]);
    }
    uint32_t u32(size_t at) const {
        const uint32_t first = u16(at), second = u16(at + 2);
        return bigEndian ? first << 16 | second : second << 16 | first;
    }
    void put16(size_t at, uint16_t value) {
        data[at + (bigEndian ? 0 : 1)] = uint8_t(value >> 8);
        data[at + (bigEndian ? 1 : 0)] = uint8_t(value);
    }
};

// The offset in `tiff` of the value field of the first directory's
// orientation entry; 0 when there is none that holds one short.
size_t orientationValueAt(const TiffBytes &tiff) {
    if (!tiff.has(0, 8)) return 0;
    const uint32_t directory = tiff.u32(4);
    if (!tiff.has(directory, 2)) return 0;
    const uint16_t entries = tiff.u16(directory);
    const size_t first = size_t(directory) + 2;
    if (!tiff.has(first, size_t(entries) * kDirectoryEntryBytes)) return 0;
    for (uint16_t i = 0; i < entries; ++i) {
        const size_t entry = first + size_t(i) * kDirectoryEntryBytes;
        if (tiff.u16(entry) != kOrientationTag) continue;
        if (tiff.u16(entry + 2) != kShortType || tiff.u32(entry + 4) != 1) return 0;
        return entry + 8;  // one short sits in the value field itself
    }
    return 0;
}

}  // namespace

int32_t exifOrientation(const uint8_t *block, size_t size) {
    if (!block || size == 0 || size > UINT_MAX) return kOrientationUpright;
    ExifDataPtr data(exif_data_new());
    if (!data) return kOrientationUpright;
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data.get(), block, unsigned(size));
    const ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (!entry || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || !entry->data ||
        entry->size < 2)
        return kOrientationUpright;
    const int32_t value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
    return value >= kOrientationUpright && value <= kOrientationLast ? value : kOrientationUpright;
}

bool exifWithOrientationOne(std::vector<uint8_t> &block) {
    if (exifOrientation(block.data(), block.size()) == kOrientationUpright) return true;
    if (!startsWithExifHeader(block.data(), block.size()) || block.size() < kExifHeaderSize + 8)
        return false;
    uint8_t *start = block.data() + kExifHeaderSize;
    const bool motorola = start[0] == 'M' && start[1] == 'M';
    if (!motorola && !(start[0] == 'I' && start[1] == 'I')) return false;
    TiffBytes tiff{start, block.size() - kExifHeaderSize, motorola};
    const size_t value = orientationValueAt(tiff);
    if (value == 0) return false;
    const uint16_t before = tiff.u16(value);
    tiff.put16(value, kOrientationUpright);
    // The parser must now read upright too; else the entry it reads is not
    // the one written, and the block goes back as it was.
    if (exifOrientation(block.data(), block.size()) == kOrientationUpright) return true;
    tiff.put16(value, before);
    return false;
}

PictureOrientation readOrientation(const Codec &codec, Source &source) {
    PictureOrientation orientation;
    if (!codec.readExif) return orientation;
    std::vector<uint8_t> block;
    try {
        if (codec.readExif(source, &block) != TK_SUCCESS) return orientation;
    } catch (const std::bad_alloc &) {
        return orientation;
    }
    orientation.declared = exifOrientation(block.data(), block.size());
    orientation.toApply =
        codec.orientationLeft ? codec.orientationLeft(orientation.declared) : orientation.declared;
    return orientation;
}

}  // namespace tk
