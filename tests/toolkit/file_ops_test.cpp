// The file module: information reads, loads at requested depths and colour
// orders, loads from memory, and saves that never destroy an existing file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using testsupport::Bytes;

// Runs the toolkit's file calls against a real BMP in a scratch folder and checks the status
// codes, the loaded pixels and the bytes on disk. Each test gets a fresh fixture, with a 40 x 30
// picture of 24 bits already written and a bitmap handle initialised but still empty. Tests load
// into that one handle, often several times in a row, so a later load has to replace what an
// earlier one left. The handle must be initialised before its first use, and it is freed after the
// test.
class FileModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The struct member has no initial value, so this must run before a load or the free in
        // TearDown sees the handle.
        toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
        bmpPath = dir.file("picture.bmp");
        testsupport::writeFile(bmpPath, testsupport::makeBmp24(40, 30));
    }
    // GoogleTest calls this even after a failed ASSERT in the test body, so a loaded picture is
    // released on that path too.
    void TearDown() override { toolkit().freeBitmap(&bitmap); }

    testsupport::ScratchDir dir;
    struct_TK_Bitmap bitmap;
    std::string bmpPath;
};

TEST_F(FileModule, ReadFileInfoFillsTheRecord) {
    struct_file_information info;
    // The filler makes the check of Reserved meaningful: a zero found there afterwards was written
    // by the call. The size field is then set properly, because the call is given a record that
    // states its own size.
    std::memset(&info, 0xAB, sizeof(info));
    info.uStructSize = sizeof(info);
    ASSERT_EQ(toolkit().readFileInfo(WideString(bmpPath).get(), &info, sizeof(info), 0, nullptr),
              TK_SUCCESS);
    EXPECT_EQ(info.uStructSize, 1176u);
    EXPECT_EQ(info.Format, TK_FMT_BMP);
    EXPECT_EQ(info.Width, 40);
    EXPECT_EQ(info.Height, 30);
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.TotalPages, 1);
    EXPECT_EQ(info.SizeDisk, int32_t(testsupport::readFile(bmpPath).size()));
    EXPECT_STREQ(info.FormatName, "BMP");
    EXPECT_EQ(info.Reserved[0], 0u);  // what the toolkit does not fill is zero
}

TEST_F(FileModule, RefusalsGiveTheirCodes) {
    struct_file_information info{};
    struct_load_options options{};
    WideString path(bmpPath);
    EXPECT_EQ(toolkit().readFileInfo(path.get(), &info, 1000, 0, nullptr), TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(toolkit().defaultLoadOptions(&options, 40), TK_ERR_STRUCT_SIZE);
    // The size inside the options is checked as well as the sizes passed as arguments, so the
    // wrong value here is refused although the record's size is right.
    options.uStructSize = 40;
    EXPECT_EQ(toolkit().readFileInfo(path.get(), &info, sizeof(info), 0, &options),
              TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(toolkit().loadFile(path.get(), &bitmap, 160, 0, 1, nullptr, nullptr),
              TK_ERR_STRUCT_SIZE);
    EXPECT_EQ(toolkit().loadFile(path.get(), &bitmap, sizeof(bitmap), 7, 1, nullptr, nullptr),
              TK_ERR_INVALID_PARAM);
    EXPECT_EQ(toolkit().loadFile(path.get(), &bitmap, sizeof(bitmap), 0, 3, nullptr, nullptr),
              TK_ERR_INVALID_PARAM);

    // 0xD800 is the first half of a surrogate pair and needs a second half after it. Followed by
    // x, it makes the path invalid UTF-16, which is reported as a file that can't be opened.
    const unsigned short loneSurrogate[] = {u'/', 0xD800, u'x', 0};
    struct Case {
        std::string what;
        const unsigned short *path;
        int status;
    };
    // The cases below hold bare pointers into these strings, so each one needs a named variable
    // that outlives the loop; a temporary would leave its pointer dangling.
    WideString missing(dir.file("missing.bmp"));
    WideString folder(dir.path());
    testsupport::writeFile(dir.file("notes.txt"), Bytes(64, 'n'));
    testsupport::writeFile(dir.file("empty.bmp"), Bytes());
    testsupport::writeFile(dir.file("sign.wbmp"), testsupport::makeWbmp(8, 1, {0xF0}));
    WideString wbmp(dir.file("sign.wbmp"));
    WideString notes(dir.file("notes.txt"));
    WideString empty(dir.file("empty.bmp"));
    const Case cases[] = {
        {"missing", missing.get(), TK_ERR_FILE_OPEN},
        {"folder", folder.get(), TK_ERR_FILE_OPEN},
        {"lone surrogate", loneSurrogate, TK_ERR_FILE_OPEN},
        {"not a picture", notes.get(), TK_ERR_FILE_FORMAT},
        {"empty file", empty.get(), TK_ERR_FILE_FORMAT},
        {"WBMP, which the library reads itself", wbmp.get(), TK_ERR_FILE_FORMAT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A nonzero value set before each call shows that a refused read clears the record, so a
        // caller can't take the facts of an earlier file for those of this one.
        info.TotalPages = 3;  // facts of an earlier file
        EXPECT_EQ(toolkit().readFileInfo(c.path, &info, sizeof(info), 0, nullptr), c.status);
        EXPECT_EQ(info.TotalPages, 0);
        EXPECT_EQ(info.uStructSize, 1176u);
        EXPECT_EQ(toolkit().loadFile(c.path, &bitmap, sizeof(bitmap), 0, 1, nullptr, nullptr),
                  c.status);
        // No load in this test has succeeded so far, so the handle must still be empty after each
        // refusal.
        EXPECT_FALSE(tk_has_bitmap(&bitmap));
    }
    // The pointer is valid, which leaves the length of 0 as the reason for the refusal.
    unsigned char byte = 0;
    EXPECT_EQ(toolkit().loadMemory(&byte, &bitmap, sizeof(bitmap), 0, 1, 0, nullptr, nullptr),
              TK_ERR_INVALID_PARAM);
}

// A format is told by the file's first bytes alone: a picture that is
// damaged past them still names its format; anything else names none.
TEST_F(FileModule, AFilesFormatIsToldByItsFirstBytes) {
    const struct {
        const char *name;
        Bytes bytes;
        int32_t want;
    } cases[] = {
        {"damaged.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, TK_FMT_JPEG},
        {"damaged.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, TK_FMT_PNG},
        {"named.txt", {'G', 'I', 'F', '8', '9', 'a'}, TK_FMT_GIF},
        {"notes.jpg", {'h', 'e', 'l', 'l', 'o'}, 0},
        {"empty.png", {}, 0},
    };
    for (const auto &c : cases) {
        testsupport::writeFile(dir.file(c.name), c.bytes);
        EXPECT_EQ(tk_format_of_file(WideString(dir.file(c.name)).get()), c.want) << c.name;
    }
    EXPECT_EQ(tk_format_of_file(WideString(bmpPath).get()), TK_FMT_BMP);
    EXPECT_EQ(tk_format_of_file(WideString(dir.file("missing.png")).get()), TK_ERR_FILE_OPEN);
    EXPECT_EQ(tk_format_of_file(WideString(dir.path()).get()), TK_ERR_FILE_OPEN);
}

// Depth 0 keeps the file's 24 bits, except that gray order then gives 8 bits. Gray order at depth
// 24 gives an ordinary BGR picture whose channels are equal. A storedOrder of -1 means the order
// is not checked, as in the rows that ask for BGR at 8, 4 or 1 bits.
TEST_F(FileModule, LoadsAtEveryRequestedDepthAndOrder) {
    struct Case {
        int32_t depth, order;
        int32_t bits, storedOrder;
    } cases[] = {
        {0, TK_ORDER_BGR, 24, TK_ORDER_BGR},
        {0, TK_ORDER_RGB, 24, TK_ORDER_RGB},
        {0, TK_ORDER_GRAY, 8, TK_ORDER_GRAY},
        {24, TK_ORDER_BGR, 24, TK_ORDER_BGR},
        {32, TK_ORDER_BGR, 32, TK_ORDER_BGR},
        {32, TK_ORDER_RGB, 32, TK_ORDER_RGB},
        {24, TK_ORDER_GRAY, 24, TK_ORDER_BGR},
        {8, TK_ORDER_BGR, 8, -1},
        {4, TK_ORDER_BGR, 4, -1},
        {1, TK_ORDER_BGR, 1, -1},
        {8, TK_ORDER_GRAY, 8, TK_ORDER_GRAY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + "/" + std::to_string(c.order));
        ASSERT_EQ(toolkit().loadFile(WideString(bmpPath).get(), &bitmap, sizeof(bitmap), c.depth,
                                     c.order, nullptr, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(bitmap.Width, 40);
        EXPECT_EQ(bitmap.Height, 30);
        EXPECT_EQ(bitmap.BitsPerPixel, c.bits);
        if (c.storedOrder >= 0) {
            EXPECT_EQ(bitmap.Order, c.storedOrder);
        }
        EXPECT_EQ(bitmap.ViewPerspective, TK_TOP_LEFT);
        uint32_t argb = 0;
        // The bottom right pixel is the last one of the 40 x 30 picture, so a flipped picture or a
        // wrong row length would show here.
        ASSERT_TRUE(tk_get_pixel(&bitmap, 39, 29, &argb));
        const uint32_t want = testsupport::bmp24ExpectedRgb(39, 29);
        // Depths of 8 bits and less may only come near the original colour, so their pixel is read
        // but not compared.
        if (c.depth == 0 || c.depth >= 24) {
            if (c.order == TK_ORDER_GRAY) {
                EXPECT_EQ((argb >> 16) & 0xFF, argb & 0xFF);  // gray: all channels alike
            } else {
                // The mask drops the alpha byte, which may differ between 24 and 32 bits.
                EXPECT_EQ(argb & 0xFFFFFF, want);
            }
        }
    }
}

TEST_F(FileModule, TruncatedFileLoadsWhatItHasAndSaysIncomplete) {
    Bytes bytes = testsupport::makeBmp24(40, 30);
    // The pixels alone take 40 x 3 x 30 = 3600 bytes, so half the file still holds the header and
    // a good part of the rows.
    bytes.resize(bytes.size() / 2);
    const std::string path = dir.file("growing.bmp");
    testsupport::writeFile(path, bytes);
    EXPECT_EQ(
        toolkit().loadFile(WideString(path).get(), &bitmap, sizeof(bitmap), 0, 1, nullptr, nullptr),
        TK_ERR_INCOMPLETE);
    // The code reports missing data, not a failed load: the handle holds a picture of full width
    // that the caller can use.
    EXPECT_EQ(bitmap.Width, 40);
    EXPECT_EQ(toolkit().loadMemory(bytes.data(), &bitmap, sizeof(bitmap), 0, 1,
                                   int32_t(bytes.size()), nullptr, nullptr),
              TK_ERR_INCOMPLETE);
}

TEST_F(FileModule, SaveReplacesTheFileOnlyWhenTheNewOneIsWritten) {
    ASSERT_EQ(toolkit().loadFile(WideString(bmpPath).get(), &bitmap, sizeof(bitmap), 0, 1, nullptr,
                                 nullptr),
              TK_SUCCESS);
    const std::string target = dir.file("out.bmp");
    // Ten bytes that are no picture, so even a partial write by a refused save would show in the
    // comparison below.
    const Bytes old(10, 'o');
    testsupport::writeFile(target, old);
    WideString wide(target);

    // Refusals leave the existing file as it was.
    EXPECT_EQ(toolkit().saveFile(wide.get(), &bitmap, TK_FMT_BMP, 16, 0, nullptr), TK_ERR_BPP);
    EXPECT_EQ(toolkit().saveFile(wide.get(), &bitmap, 9999, 24, 0, nullptr), TK_ERR_FILE_FORMAT);
    // Initialised but never loaded, so the save is refused for want of a picture and not for a bad
    // handle.
    struct_TK_Bitmap none;
    toolkit().initBitmapHandle(&none, sizeof(none), 1, 1, 1);
    EXPECT_EQ(toolkit().saveFile(wide.get(), &none, TK_FMT_BMP, 24, 0, nullptr), TK_ERR_NO_BITMAP);
    EXPECT_EQ(testsupport::readFile(target), old);
    EXPECT_EQ(toolkit().saveFile(WideString(dir.file("no/such/folder.bmp")).get(), &bitmap,
                                 TK_FMT_BMP, 24, 0, nullptr),
              TK_ERR_FILE_OPEN);

    // Depth 0 saves at the picture's own 24 bits, so nothing is converted and the result can match
    // the source file byte for byte.
    ASSERT_EQ(toolkit().saveFile(wide.get(), &bitmap, TK_FMT_BMP, 0, 0, nullptr), TK_SUCCESS);
    EXPECT_EQ(testsupport::readFile(target), testsupport::readFile(bmpPath));
    // Nothing but the pictures is left in the folder.
    EXPECT_EQ(testsupport::namesIn(dir.path()),
              (std::vector<std::string>{"out.bmp", "picture.bmp"}));
}

}  // namespace
