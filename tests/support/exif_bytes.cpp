/*
 * Builds small EXIF blocks in memory and splices them into a JPEG, so tests can choose which dates
 * a picture carries and how they are stored. The ExifDates setters record the choices; exifTiff
 * turns them into a TIFF structure, exifSegment wraps that in a JPEG segment, and jpegWithExif
 * inserts it. The TIFF is laid out as header, first directory, EXIF directory, then long values.
 * Offsets are worked out before anything is written, so the size sums in exifTiff must match what
 * writeDirectory emits.
 */
#include "exif_bytes.h"

#include <algorithm>

#include "test_support.h"

namespace testsupport {

namespace {

// Appends numbers in the byte order fixed at construction. `out` is public so that text and header
// bytes, which have no byte order, can be added directly.
class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : bigEndian_(bigEndian) {}
    void put16(uint32_t v) {
        if (bigEndian_) {
            out.push_back(uint8_t(v >> 8));
            out.push_back(uint8_t(v));
        } else {
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
        }
    }
    // Going through put16 switches the halves and the bytes together: 0x01020304 becomes 01 02 03
    // 04 or 04 03 02 01.
    void put32(uint32_t v) {
        if (bigEndian_) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    }
    std::vector<uint8_t> out;

private:
    bool bigEndian_;
};

// Type 4 entries use `value` and all others use `text`; the unused one is ignored.
struct Entry {
    uint16_t tag;
    uint16_t type;
    std::string text;  // ASCII and UNDEFINED values
    uint32_t value;    // LONG values
};

// Writes one directory at the writer's end; values longer than four bytes
// go to `data`, which starts at `dataOffset` in the TIFF structure.
void writeDirectory(TiffWriter &w, const std::vector<Entry> &entries, uint32_t dataOffset,
                    std::vector<uint8_t> &data) {
    // Two bytes of count, then twelve for each entry: tag 2, type 2, count 4, value or offset 4.
    w.put16(uint32_t(entries.size()));
    for (const Entry &entry : entries) {
        w.put16(entry.tag);
        w.put16(entry.type);
        if (entry.type == 4) {
            w.put32(1);
            w.put32(entry.value);
            continue;
        }
        // The count includes the closing zero, so a date of 19 characters is stored as 20.
        const uint32_t count = uint32_t(entry.text.size() + 1);
        w.put32(count);
        // Short values sit in the entry itself, from its first byte in either byte order: "ab" has
        // count 3 and is stored as 'a', 'b', 0, 0.
        if (count <= 4) {
            for (uint32_t i = 0; i < 4; ++i)
                w.out.push_back(i < entry.text.size() ? uint8_t(entry.text[i]) : 0);
        } else {
            // The offset must be taken before the text is appended, while data.size() is still
            // where the text will start.
            w.put32(dataOffset + uint32_t(data.size()));
            data.insert(data.end(), entry.text.begin(), entry.text.end());
            data.push_back(0);
            // Keeps the next value on an even offset, as TIFF asks. The padding is not part of the
            // count.
            if (data.size() & 1) data.push_back(0);
        }
    }
    w.put32(0);  // no next directory
}

}  // namespace

ExifDates ExifDates::original(const std::string &date) { return ExifDates().withOriginal(date); }
// Presence is kept apart from the text, so an empty date still produces a tag. Slots 0, 1 and 2
// are original, digitized and modified.
ExifDates &ExifDates::withOriginal(const std::string &date) {
    present[0] = true;
    text[0] = date;
    return *this;
}
ExifDates &ExifDates::withDigitized(const std::string &date) {
    present[1] = true;
    text[1] = date;
    return *this;
}
ExifDates &ExifDates::withModified(const std::string &date) {
    present[2] = true;
    text[2] = date;
    return *this;
}

std::vector<uint8_t> exifTiff(const ExifDates &dates) {
    std::vector<Entry> first, exif;
    if (dates.present[0])
        (dates.originalInFirstDirectory ? first : exif)
            .push_back({0x9003, dates.originalFormat, dates.text[0], 0});
    if (dates.present[1]) exif.push_back({0x9004, 2, dates.text[1], 0});
    if (dates.present[2]) first.push_back({0x0132, 2, dates.text[2], 0});
    // The pointer to the EXIF directory is counted before it is added, because its value depends
    // on this size. With one modified and one original date in their usual directories, this is 2
    // + 12 * 2 + 4 = 30, so the EXIF directory starts at 38 and the long values at 56.
    const uint32_t firstSize = uint32_t(2 + 12 * (first.size() + (exif.empty() ? 0 : 1)) + 4);
    const uint32_t exifOffset = 8 + firstSize;
    if (!exif.empty()) first.push_back({0x8769, 4, "", exifOffset});
    if (dates.descendingTags) {
        auto descending = [](const Entry &a, const Entry &b) { return a.tag > b.tag; };
        std::sort(first.begin(), first.end(), descending);
        std::sort(exif.begin(), exif.end(), descending);
    }
    const uint32_t exifSize = exif.empty() ? 0 : uint32_t(2 + 12 * exif.size() + 4);
    const uint32_t dataOffset = exifOffset + exifSize;

    TiffWriter w(dates.bigEndian);
    w.out = dates.bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42}
                            : std::vector<uint8_t>{'I', 'I', 42, 0};
    w.put32(8);
    std::vector<uint8_t> data;
    // Both directories share `data`, so it is appended only after them, and they must be written
    // in the order the offsets assume.
    writeDirectory(w, first, dataOffset, data);
    if (!exif.empty()) writeDirectory(w, exif, dataOffset, data);
    w.out.insert(w.out.end(), data.begin(), data.end());
    return w.out;
}

std::vector<uint8_t> exifSegment(const std::vector<uint8_t> &tiff) {
    // The length counts its own two bytes and the six of the Exif header, but not the marker. It
    // has to fit 16 bits, which limits `tiff` to 65527 bytes.
    const size_t length = 2 + 6 + tiff.size();
    const uint8_t head[] = {0xFF, 0xE1, uint8_t(length >> 8), uint8_t(length), 'E', 'x', 'i', 'f',
                            0,    0};
    std::vector<uint8_t> out;
    out.reserve(sizeof(head) + tiff.size());
    out.assign(head, head + sizeof(head));
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

std::vector<uint8_t> jpegWithExif(const std::vector<uint8_t> &jpeg,
                                  const std::vector<uint8_t> &tiff) {
    // The first two bytes are the start-of-image marker, which must stay in front, so `jpeg` needs
    // at least those two. The new segment goes before all others.
    std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    const std::vector<uint8_t> segment = exifSegment(tiff);
    out.insert(out.end(), segment.begin(), segment.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<uint8_t> plainJpeg() { return readFile(dataPath("jpeg/valid/odd_size_37x21.jpg")); }

std::vector<uint8_t> jpegWithDate(const std::string &date) {
    return jpegWithExif(plainJpeg(), exifTiff(ExifDates::original(date)));
}

}  // namespace testsupport
