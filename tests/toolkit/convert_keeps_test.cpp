// The file-to-file road keeps what a photo holds beside its pixels: the
// capture date of every source format with an Exif block survives the
// conversion into every format whose writer embeds one, read back by the
// toolkit's own date reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "toolkit.h"

namespace {

std::string captureDate(const std::string &path) {
    WideString wide(path);
    std::vector<unsigned char> text(64, 0);
    const int copied = toolkit().readFileComment(wide.get(), TK_COMMENT_CAPTURE_DATE, text.data(),
                                                 int32_t(text.size()), nullptr);
    if (copied < 1) return "";
    return reinterpret_cast<const char *>(text.data());
}

TEST(ConvertKeeps, TheCaptureDateInEveryFormatThatHoldsExif) {
    struct Source {
        const char *file;
        const char *date;
    };
    const Source sources[] = {
        {"exif/original.jpg", "2011:06:30 08:15:00"},
        {"exif/little_endian.jpg", "2009:12:24 18:30:05"},
        {"exif/photo.png", "2014:04:04 14:14:14"},
        {"exif/photo.webp", "2015:05:05 15:15:15"},
        {"exif/photo.tif", "2013:03:03 13:13:13"},
    };
    struct Target {
        int32_t format;
        const char *ending;
    };
    const Target targets[] = {
        {TK_FMT_JPEG, "jpg"}, {TK_FMT_PNG, "png"}, {TK_FMT_WEBP, "webp"}, {TK_FMT_TIFF, "tif"}};
    testsupport::ScratchDir dir;
    for (const Source &source : sources) {
        const std::string in = testsupport::dataPath(source.file);
        ASSERT_EQ(captureDate(in), source.date) << source.file;
        for (const Target &target : targets) {
            const std::string out = dir.file(std::string("out.") + target.ending);
            WideString from(in), to(out);
            ASSERT_EQ(toolkit().convertFile(from.get(), to.get(), target.format, 0, 0, 0, 0,
                                            nullptr, nullptr, nullptr),
                      TK_SUCCESS)
                << source.file << " to " << target.ending;
            EXPECT_EQ(captureDate(out), source.date) << source.file << " to " << target.ending;
        }
    }
}

}  // namespace
