// Photos with Exif date tags, built byte by byte for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The three date tags of an Exif block; an absent tag is not written. Each
// text is written as it stands, with a zero byte after it.
struct ExifDates {
    bool present[3] = {false, false, false};  // original, digitized, modified
    std::string text[3];
    uint16_t originalFormat = 2;  // the TIFF field type of DateTimeOriginal (2 = ASCII)
    bool bigEndian = false;
    // DateTimeOriginal beside DateTime in the first directory, where some
    // writers put it.
    bool originalInFirstDirectory = false;
    bool descendingTags = false;  // every directory's entries in falling tag order

    static ExifDates original(const std::string &date);
    ExifDates &withOriginal(const std::string &date);
    ExifDates &withDigitized(const std::string &date);
    ExifDates &withModified(const std::string &date);
};

// The TIFF structure of an Exif block: DateTime in the first directory,
// DateTimeOriginal and DateTimeDigitized in the Exif directory it points to.
std::vector<uint8_t> exifTiff(const ExifDates &dates);

// The APP1 segment that holds an Exif block: marker, length, "Exif\0\0", `tiff`.
std::vector<uint8_t> exifSegment(const std::vector<uint8_t> &tiff);

// `jpeg` with an APP1 segment holding "Exif\0\0" and `tiff` right after its
// start marker.
std::vector<uint8_t> jpegWithExif(const std::vector<uint8_t> &jpeg,
                                  const std::vector<uint8_t> &tiff);

// A small JPEG file with no metadata (37 x 21 pixels, from tests/data).
std::vector<uint8_t> plainJpeg();

// A JPEG whose Exif block holds DateTimeOriginal `date`.
std::vector<uint8_t> jpegWithDate(const std::string &date);

}  // namespace testsupport
