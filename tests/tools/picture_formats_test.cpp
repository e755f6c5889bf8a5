// The names a person types for an output format, told from the toolkit's
// format table: endings and format names in any letter case, numbers as
// codes, and formats the toolkit only reads refused.
#include "picture_formats.h"

#include <gtest/gtest.h>

#include "toolkit_records.h"

namespace {

TEST(PictureFormats, NamesAndPathsGiveTheCodesOfWrittenFormats) {
    struct Case {
        const char *name;
        int code;
    };
    const Case names[] = {
        {"jpg", TK_FMT_JPEG},
        {"JPEG", TK_FMT_JPEG},
        {"jpe", TK_FMT_JPEG},
        {"png", TK_FMT_PNG},
        {"Gif", TK_FMT_GIF},
        {"tif", TK_FMT_TIFF},
        {"TIFF", TK_FMT_TIFF},
        {"webp", TK_FMT_WEBP},
        {"bmp", TK_FMT_BMP},
        {"dib", TK_FMT_BMP},
        {"42", 42},
        {"heic", 0},
        {"avif", 0},
        {"", 0},
        {"jp", 0},
        {"wbmp", 0},
    };
    for (const Case &c : names) EXPECT_EQ(formatCodeForName(c.name), c.code) << c.name;

    const Case paths[] = {
        {"out/sheet.JPG", TK_FMT_JPEG},
        {"a.b/c.tiff", TK_FMT_TIFF},
        {"a.b/c", 0},
        {"photo.heic", 0},
        {"frame.10", 0},
        {"noext", 0},
        {".png", TK_FMT_PNG},
    };
    for (const Case &c : paths) EXPECT_EQ(formatCodeForPath(c.name), c.code) << c.name;
}

// The list a message gives names each written format once, by its first
// ending, and no format the toolkit only reads.
TEST(PictureFormats, MessagesListOneEndingOfEachWrittenFormat) {
    EXPECT_EQ(writtenEndingsText(), ".jpg, .png, .gif, .bmp, .tif or .webp");
}

}  // namespace
