// GetTagTimeInfo: the capture date of JPEG photos, read through the
// toolkit's comment read and taken apart in the process's time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "exif_bytes.h"
#include "extImage.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

// Central European time, written out so that no time-zone database is
// needed: UTC+1, and UTC+2 from the last Sunday of March to the last of
// October.
class LocalTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char *zone = std::getenv("TZ");
        hadZone = zone != nullptr;
        if (zone) savedZone = zone;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (hadZone)
            setenv("TZ", savedZone.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // The moment of a UTC date, in seconds since 1970.
    static int64_t utc(int year, int month, int day, int hour, int minute, int second) {
        struct tm fields {};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        return int64_t(timegm(&fields));
    }

    testsupport::ScratchDir dir;
    bool hadZone = false;
    std::string savedZone;
};

// What GetTagTimeInfo made of a photo: its moment, or that it threw.
struct Outcome {
    int64_t time = 0;
    bool threw = false;
    SCODE status = 0;
};

Outcome tagTime(const std::string &path) {
    extImage image;
    Outcome outcome;
    try {
        outcome.time = image.GetTagTimeInfo(CString(path.c_str())).GetTime();
    } catch (COleException *exception) {
        outcome.threw = true;
        outcome.status = exception->m_sc;
        exception->Delete();
    }
    return outcome;
}

TEST_F(LocalTime, DateTextsGiveTheirMomentInLocalTime) {
    const std::string fits = "2008:01:15 12:30:" + std::string(60, 'x') + "45";  // 79
    struct Case {
        std::string text;
        int64_t want;  // 0: no date
        bool throws;
    };
    const Case cases[] = {
        {"2008:01:15 12:30:45", utc(2008, 1, 15, 11, 30, 45), false},
        {" 2008:01:15 12:30:45 ", utc(2008, 1, 15, 11, 30, 45), false},  // trimmed first
        {"2008:07:01 12:00:00", utc(2008, 7, 1, 10, 0, 0), false},       // summer time
        {"2008:1:5 9:7:3", utc(2008, 1, 5, 8, 7, 0), false},          // the second read from ":3"
        {"2008:13:01 00:00:00", utc(2008, 12, 31, 23, 0, 0), false},  // 1 January 2009
        {"2008:01:32 00:00:00", utc(2008, 1, 31, 23, 0, 0), false},   // 1 February
        {"2008:01:15 24:00:00", utc(2008, 1, 15, 23, 0, 0), false},   // 16 January, midnight
        {"2008:01:15", 0, false},                                     // no third colon
        {"2008:01:15 12:30", 0, false},                               // no fifth colon
        {":2008:01:15 12:30:45", 0, false},
        {"0000:00:00 00:00:00", 0, false},  // a camera's unset date
        {"2008:00:15 10:00:00", 0, false},
        {"2008:01:00 10:00:00", 0, false},
        {fits, utc(2008, 1, 15, 11, 30, 45), false},
        {fits + "x", 0, false},                // 80 characters do not fit
        {"2008:01:15 12:30:4\xFF", 0, false},  // not UTF-8
        {"1969:12:31 23:59:59", 0, true},      // before 1970 in UTC
        {"1970:01:01 01:00:00", 0, false},     // the first moment: the zero time itself
        {"208:01:15 12:30:45", 0, true},       // the year 208
        {"3002:01:01 00:00:00", 0, true},      // past the conversion's range
    };
    for (const Case &c : cases) {
        const std::string path = dir.file("photo.jpg");
        testsupport::writeFile(path, testsupport::jpegWithDate(c.text));
        const Outcome outcome = tagTime(path);
        EXPECT_EQ(outcome.threw, c.throws) << c.text;
        if (c.throws) {
            EXPECT_EQ(outcome.status, E_INVALIDARG) << c.text;
        } else {
            EXPECT_EQ(outcome.time, c.want) << c.text;
        }
    }
}

TEST_F(LocalTime, PhotosWrittenByAnotherProgram) {
    struct Case {
        const char *file;
        int64_t want;
    };
    const Case cases[] = {
        {"exif/original.jpg", utc(2011, 6, 30, 6, 15, 0)},  // summer: UTC+2
        {"exif/modified.jpg", utc(2012, 1, 1, 9, 0, 0)},
        {"exif/no_date.jpg", 0},
        {"jpeg/valid/baseline_444.jpg", 0},  // no Exif block
    };
    for (const Case &c : cases) EXPECT_EQ(tagTime(testsupport::dataPath(c.file)).time, c.want);
}

// The comment read as the member calls it, answered by a double.
struct CommentScript {
    std::vector<std::string> paths;
    std::vector<int32_t> types, lengths;
    std::vector<bool> buffers, options;
    std::string text;  // without its zero byte
    bool terminate = true;
};
CommentScript *script = nullptr;

int fakeReadComment(const unsigned short *path, int32_t type, unsigned char *buffer, int32_t length,
                    struct_load_options *options) {
    std::string utf8;
    Utf16ToUtf8(path, utf8);
    script->paths.push_back(utf8);
    script->types.push_back(type);
    script->lengths.push_back(length);
    script->buffers.push_back(buffer != nullptr);
    script->options.push_back(options != nullptr);
    const int32_t size = int32_t(script->text.size()) + (script->terminate ? 1 : 0);
    if (!buffer) return size;
    std::memcpy(buffer, script->text.data(), size_t(length < size ? length : size));
    return length < size ? length : size;
}

TEST_F(LocalTime, OnlyJpegNamesAreReadInAnyLetterCase) {
    ScopedToolkitBinding binding;
    binding.table().readFileComment = &fakeReadComment;
    struct Case {
        const char *path;
        bool read;
    };
    const Case cases[] = {
        {"", false},
        {"photo.jpg", true},
        {"photo.jpeg", true},
        {"PHOTO.JPG", true},  // cameras name their files so
        {"Photo.Jpeg", true},
        {"photo.jpe", false},
        {"photo.png", false},
        {"photo", false},
        {"jpg", false},
        {"/photos.jpg/photo", false},
        {"IMG_0001.HEIC", true},  // phones name their photos so
        {"photo.heif", true},
        {"photo.avif", true},
        {"photo.heics", false},
    };
    for (const Case &c : cases) {
        CommentScript calls;
        calls.text = "2008:01:15 12:30:45";
        script = &calls;
        const int64_t time = tagTime(c.path).time;
        EXPECT_EQ(calls.paths.size(), c.read ? 2u : 0u) << c.path;
        EXPECT_EQ(time, c.read ? utc(2008, 1, 15, 11, 30, 45) : 0) << c.path;
    }
    script = nullptr;
}

TEST_F(LocalTime, SizeThenTextIntoABlockOfThatSize) {
    ScopedToolkitBinding binding;
    binding.table().readFileComment = &fakeReadComment;
    CommentScript calls;
    script = &calls;
    calls.text = "2008:01:15 12:30:45";
    EXPECT_EQ(tagTime("a/photo.jpg").time, utc(2008, 1, 15, 11, 30, 45));
    ASSERT_EQ(calls.paths.size(), 2u);
    EXPECT_EQ(calls.paths[0], "a/photo.jpg");
    EXPECT_EQ(calls.paths[1], "a/photo.jpg");
    EXPECT_EQ(calls.types, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(calls.lengths, (std::vector<int32_t>{0, 20}));
    EXPECT_EQ(calls.buffers, (std::vector<bool>{false, true}));
    EXPECT_EQ(calls.options, (std::vector<bool>{false, false}));

    // A comment that fills its block with no zero byte is read to the
    // block's end and no further.
    calls = CommentScript();
    calls.text = "2008:01:15 12:30:45";
    calls.terminate = false;
    EXPECT_EQ(tagTime("photo.jpg").time, utc(2008, 1, 15, 11, 30, 45));
    // The text ends at its first zero byte.
    calls = CommentScript();
    calls.text = std::string("2008:01:15 12:30:45") + '\0' + "9999";
    EXPECT_EQ(tagTime("photo.jpg").time, utc(2008, 1, 15, 11, 30, 45));
    // A size below 1 ends the member after one call.
    calls = CommentScript();
    calls.text = "";
    calls.terminate = false;
    EXPECT_EQ(tagTime("photo.jpg").time, 0);
    EXPECT_EQ(calls.paths.size(), 1u);
    script = nullptr;
}

TEST_F(LocalTime, TheImageObjectIsLeftAsItWas) {
    const std::string path = dir.file("photo.jpg");
    testsupport::writeFile(path, testsupport::jpegWithDate("2008:01:15 12:30:45"));
    extImage image;
    ASSERT_EQ(image.loadFile(WideString(path).get(), 0), 1);
    const struct_TK_Bitmap before = image.bitmap;
    const int marker = image.magicNumber;
    EXPECT_EQ(image.GetTagTimeInfo(CString(path.c_str())).GetTime(), utc(2008, 1, 15, 11, 30, 45));
    EXPECT_EQ(std::memcmp(&before, &image.bitmap, sizeof(before)), 0);
    EXPECT_EQ(image.magicNumber, marker);
    EXPECT_EQ(image.GetWidth(), 37);
}

}  // namespace
