// Reading sizes and kinds of picture files without loading them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CExtWbmp.h"
#include "extImage.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using testsupport::Bytes;

class Inspection : public ::testing::Test {
protected:
    std::string put(const std::string &name, const Bytes &bytes) {
        const std::string path = dir.file(name);
        testsupport::writeFile(path, bytes);
        return path;
    }
    testsupport::ScratchDir dir;
    extImage image;
};

TEST_F(Inspection, ImageInfoOfAPath) {
    int width = 0, height = 0;
    const std::string bmp = put("picture.bmp", testsupport::makeBmp24(800, 600));
    EXPECT_EQ(image.GetImageInfo(WideString(bmp).get(), &width, &height), 1);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    EXPECT_EQ(image.GetImageInfo(WideString(dir.file("missing.png")).get(), &width, &height), -1);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);

    const std::string text = put("notes.png", Bytes(100, 'x'));
    width = height = 7;
    EXPECT_EQ(image.GetImageInfo(WideString(text).get(), &width, &height), TK_ERR_FILE_FORMAT);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
}

TEST_F(Inspection, ImageInfoOfTheObjectAfterDelete) {
    const std::string bmp = put("picture.bmp", testsupport::makeBmp24(30, 20));
    ASSERT_EQ(image.loadFile(WideString(bmp).get(), 0), 1);
    int width = 0, height = 0;
    EXPECT_EQ(image.GetImageInfo(&width, &height), TK_FMT_BMP);
    EXPECT_EQ(width, 30);
    image.Delete();
    EXPECT_EQ(image.GetImageInfo(&width, &height), TK_FMT_BMP);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
}

TEST_F(Inspection, FileDementionOfAReadablePicture) {
    const std::string bmp = put("picture.bmp", testsupport::makeBmp24(64, 32));
    int width = 0, height = 0, bits = 0, format = -5;
    EXPECT_EQ(image.GetFileDemention(WideString(bmp).get(), width, height, bits, nullptr), 1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(image.GetFileDemention(WideString(bmp).get(), width, height, bits, &format), 1);
    EXPECT_EQ(format, TK_FMT_BMP);
    EXPECT_EQ(image.IsValid(), 1);  // nothing was loaded
}

// A WBMP header whose width field takes `bytes` bytes (value 1), height 5.
Bytes wbmpWithWidthField(size_t bytes) {
    Bytes out = {0x00, 0x00};
    out.insert(out.end(), bytes - 1, 0x80);
    out.insert(out.end(), {0x01, 0x05, 0xFF});
    return out;
}

TEST_F(Inspection, FileDementionReadsWbmpHeadersItself) {
    struct Case {
        const char *name;
        Bytes bytes;  // empty: no file
        int result;
        int width, height, bits;  // -9 means "not written"
    } cases[] = {
        {"a.wbmp", testsupport::makeWbmp(100, 80, Bytes(13 * 80, 0)), 1, 100, 80, 1},
        {"b.WBMP", testsupport::makeWbmp(200, 50, Bytes(25 * 50, 0xFF)), 1, 200, 50, 1},
        {"type1.wbmp", {0x01, 0x00, 0x0A, 0x05}, 0, 10, 5, 1},
        {"zero.wbmp", {0x00, 0x00, 0x00, 0x05}, 0, 0, 5, 1},
        // Headers the decoder refuses, refused here too.
        {"extension.wbmp", {0x00, 0x80, 0x0A, 0x05}, 0, 10, 5, 1},
        {"fixed1.wbmp", {0x00, 0x01, 0x0A, 0x05}, 0, 10, 5, 1},
        {"wraps.wbmp", {0x00, 0x00, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05}, 0, -1, 5, 1},
        {"budget.wbmp", {0x00, 0x00, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x04}, 0, 0x7FFFFFFF, 4, 1},
        {"field20.wbmp", wbmpWithWidthField(20), 0, -9, -9, -9},
        {"short.wbmp", {0x00, 0x00, 0x81}, 0, -9, -9, -9},
        {"missing.wbmp", {}, 0, -9, -9, -9},
        {"missing.png", {}, 0, -9, -9, -9},
        {"photo", {}, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (!c.bytes.empty()) testsupport::writeFile(path, c.bytes);
        int width = -9, height = -9, bits = -9, format = -9;
        EXPECT_EQ(image.GetFileDemention(WideString(path).get(), width, height, bits, &format),
                  c.result);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(format, -9);  // never written on these roads
    }
}

// One table of WBMP headers, judged alike by inspection and by the decoder.
TEST_F(Inspection, WbmpHeadersInspectionAndDecoderAgree) {
    struct Case {
        const char *name;
        Bytes bytes;
        bool accepted;
    } cases[] = {
        {"white_1x1", {0, 0, 1, 1, 0x80}, true},
        {"width_128", {0, 0, 0x81, 0x00, 0x01}, true},
        {"header_ends_on_byte_20", wbmpWithWidthField(17), true},
        {"no_rows", {0, 0, 0x0A, 0x05}, true},
        {"square_65535", {0, 0, 0x83, 0xFF, 0x7F, 0x83, 0xFF, 0x7F}, true},
        {"type_1", {1, 0, 1, 1, 0x80}, false},
        {"fixed_header_0x80", {0, 0x80, 1, 1, 0x80}, false},
        {"fixed_header_0x01", {0, 0x01, 1, 1, 0x80}, false},
        {"width_field_20_bytes", wbmpWithWidthField(20), false},
        {"width_field_30_bytes", wbmpWithWidthField(30), false},
        {"width_wraps_to_-1", {0, 0, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F, 0x05}, false},
        {"height_0", {0, 0, 1, 0, 0x80}, false},
        {"height_unfinished", {0, 0, 1, 0x81}, false},
        {"memory_over_32_bits", {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x10}, false},
        {"memory_over_the_budget", {0, 0, 0x87, 0xFF, 0xFF, 0xFF, 0x7F, 0x04}, false},
        {"one_byte", {0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = put(std::string(c.name) + ".wbmp", c.bytes);
        int width = 0, height = 0, bits = 0;
        EXPECT_EQ(image.GetFileDemention(WideString(path).get(), width, height, bits, nullptr),
                  c.accepted ? 1 : 0);
        CExtWbmp codec;
        CStringT wide(WideString(path).get());
        EXPECT_EQ(codec.Decode(wide), c.accepted);
    }
}

}  // namespace
