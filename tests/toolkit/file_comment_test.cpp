// The file module's comment read: the capture date of photos, from files
// that other programs wrote and from Exif blocks built here, with the
// two-call protocol (size, then text) and its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exif_bytes.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using testsupport::Bytes;
using testsupport::ExifDates;

// The comment as the two calls give it: the size query, then the text read
// into a buffer of that size. Fails the test when the calls disagree.
struct Comment {
    int size = 0;
    std::string text;
};

Comment readDate(const std::string &path) {
    WideString wide(path);
    Comment comment;
    comment.size =
        toolkit().readFileComment(wide.get(), TK_COMMENT_CAPTURE_DATE, nullptr, 0, nullptr);
    if (comment.size < 1) return comment;
    std::vector<unsigned char> block(size_t(comment.size), 0xAA);
    const int copied = toolkit().readFileComment(wide.get(), TK_COMMENT_CAPTURE_DATE, block.data(),
                                                 comment.size, nullptr);
    EXPECT_EQ(copied, comment.size) << path;
    EXPECT_EQ(block.back(), 0) << path;
    comment.text = reinterpret_cast<const char *>(block.data());
    EXPECT_EQ(comment.text.size() + 1, size_t(comment.size)) << path;
    return comment;
}

TEST(FileComment, CaptureDatesWrittenByAnotherProgram) {
    struct Case {
        const char *file;
        const char *date;  // empty: no date
    };
    const Case cases[] = {
        {"original.jpg", "2011:06:30 08:15:00"},       // all three tags: the original
        {"digitized.jpg", "2011:07:01 09:00:00"},      // digitized and modified
        {"modified.jpg", "2012:01:01 10:00:00"},       // the file's change date only
        {"little_endian.jpg", "2009:12:24 18:30:05"},  // Intel byte order
        {"xmp_first.jpg", "2010:02:03 04:05:06"},      // an XMP segment before the Exif one
        {"photo.tif", "2013:03:03 13:13:13"},
        {"photo.png", "2014:04:04 14:14:14"},                // eXIf chunk
        {"photo.webp", "2015:05:05 15:15:15"},               // EXIF chunk
        {"no_date.jpg", ""},                                 // Exif block without dates
        {"../heif/valid/exif.heic", "2021:06:15 14:30:05"},  // the codec hands the block over
        {"../heif/valid/quad.heic", ""},                     // a HEIC without Exif
    };
    for (const Case &c : cases) {
        const Comment comment = readDate(testsupport::dataPath(std::string("exif/") + c.file));
        if (*c.date) {
            EXPECT_EQ(comment.text, c.date) << c.file;
        } else {
            EXPECT_EQ(comment.size, 0) << c.file;
        }
    }
}

TEST(FileComment, TakesTheFirstDateThatIsSet) {
    const std::string a = "2001:01:01 01:01:01", b = "2002:02:02 02:02:02",
                      c = "2003:03:03 03:03:03";
    ExifDates undefinedOriginal = ExifDates::original(a).withDigitized(b);
    undefinedOriginal.originalFormat = 7;  // not text
    ExifDates bigEndian = ExifDates::original(a);
    bigEndian.bigEndian = true;
    ExifDates descending = ExifDates::original(a).withDigitized(b).withModified(c);
    descending.descendingTags = true;
    ExifDates misplaced = ExifDates::original(a).withDigitized(b).withModified(c);
    misplaced.originalInFirstDirectory = misplaced.descendingTags = true;
    struct Case {
        const char *name;
        ExifDates dates;
        std::string want;  // empty: no date
    };
    const Case cases[] = {
        {"all three", ExifDates::original(a).withDigitized(b).withModified(c), a},
        {"no original", ExifDates().withDigitized(b).withModified(c), b},
        {"modified only", ExifDates().withModified(c), c},
        {"empty original", ExifDates::original("").withDigitized(b), b},
        {"blank original", ExifDates::original("    :  :     :  :  ").withModified(c), c},
        {"original not text", undefinedOriginal, b},
        {"Motorola order", bigEndian, a},
        {"entries out of tag order", descending, a},
        {"original beside the modification date, out of order", misplaced, a},
        {"unset date kept as written", ExifDates::original("0000:00:00 00:00:00"),
         "0000:00:00 00:00:00"},
        {"text of 79 characters", ExifDates::original(std::string(79, '7')), std::string(79, '7')},
        {"no tags", ExifDates(), ""},
    };
    testsupport::ScratchDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.file("photo.jpg");
        testsupport::writeFile(path, testsupport::jpegWithExif(testsupport::plainJpeg(),
                                                               testsupport::exifTiff(c.dates)));
        const Comment comment = readDate(path);
        if (c.want.empty()) {
            EXPECT_EQ(comment.size, 0) << c.name;
        } else {
            EXPECT_EQ(comment.text, c.want) << c.name;
        }
    }
}

TEST(FileComment, FilesWithoutADateGiveASizeBelowOne) {
    testsupport::ScratchDir dir;
    const Bytes dated = testsupport::jpegWithDate("2008:01:15 12:30:45");
    // The Exif segment comes first: cutting it off leaves a start of image
    // and part of a segment.
    const Bytes cutInExif(dated.begin(), dated.begin() + 30);
    Bytes zeroLength = testsupport::plainJpeg();
    zeroLength.insert(zeroLength.begin() + 2, {0xFF, 0xE1, 0x00, 0x01});
    Bytes garbledTiff = dated;
    for (size_t i = 12; i < 20; ++i) garbledTiff[i] = 0xEE;  // the TIFF header and first offset
    // An APP2 segment of 60000 bytes before the Exif one is skipped.
    const Bytes plain = testsupport::plainJpeg();
    Bytes behindLargeSegment(plain.begin(), plain.begin() + 2);
    behindLargeSegment.insert(behindLargeSegment.end(), {0xFF, 0xE2, 0xEA, 0x62});  // 60002
    behindLargeSegment.resize(behindLargeSegment.size() + 60000, 0x11);
    const Bytes segment =
        testsupport::exifSegment(testsupport::exifTiff(ExifDates::original("2008:01:15 12:30:45")));
    behindLargeSegment.insert(behindLargeSegment.end(), segment.begin(), segment.end());
    behindLargeSegment.insert(behindLargeSegment.end(), plain.begin() + 2, plain.end());
    struct Case {
        const char *name;
        Bytes bytes;
        int want;  // the size query's result
    };
    const Case cases[] = {
        {"JPEG without Exif", testsupport::plainJpeg(), 0},
        {"BMP", testsupport::makeBmp24(4, 3), 0},
        {"cut in the Exif segment", cutInExif, 0},
        {"segment length below two", zeroLength, 0},
        {"garbled TIFF header", garbledTiff, 0},
        {"Exif behind a large segment", behindLargeSegment, 20},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, TK_ERR_FILE_FORMAT},
        {"empty file", Bytes{}, TK_ERR_FILE_FORMAT},
    };
    for (const Case &c : cases) {
        const std::string path = dir.file("photo.jpg");
        testsupport::writeFile(path, c.bytes);
        EXPECT_EQ(readDate(path).size, c.want) << c.name;
    }
    EXPECT_EQ(readDate(dir.file("missing.jpg")).size, TK_ERR_FILE_OPEN);
    const unsigned short loneSurrogate[] = {u'a', 0xD800, u'.', u'j', u'p', u'g', 0};
    EXPECT_EQ(
        toolkit().readFileComment(loneSurrogate, TK_COMMENT_CAPTURE_DATE, nullptr, 0, nullptr),
        TK_ERR_FILE_OPEN);
}

TEST(FileComment, RefusesIllFormedCallsAndCutsTheTextToTheBuffer) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("photo.jpg");
    testsupport::writeFile(path, testsupport::jpegWithDate("2008:01:15 12:30:45"));
    WideString wide(path);
    unsigned char buffer[32];
    struct_load_options options{};
    options.uStructSize = 40;
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 3, nullptr, 0, nullptr), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 2, nullptr, 20, nullptr), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 2, buffer, 0, nullptr), TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 2, nullptr, 0, &options), TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(toolkit().readFileComment(nullptr, 2, nullptr, 0, nullptr), TK_ERR_FILE_OPEN);
    toolkit().defaultLoadOptions(&options, sizeof(options));
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 2, nullptr, 0, &options), 20);

    std::memset(buffer, 0xAA, sizeof(buffer));
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 2, buffer, 5, nullptr), 5);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer), "2008");
    EXPECT_EQ(buffer[5], 0xAA);  // nothing past the buffer's length
    EXPECT_EQ(toolkit().readFileComment(wide.get(), 2, buffer, sizeof(buffer), nullptr), 20);
    EXPECT_STREQ(reinterpret_cast<char *>(buffer), "2008:01:15 12:30:45");
}

}  // namespace
