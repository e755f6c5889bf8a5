// The contact sheet: layout arithmetic, and real sheets of small folders
// checked cell by cell against Pillow's reading of the same pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "extImage.h"
#include "picture_bytes.h"
#include "sheet_builder.h"
#include "sheet_layout.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

TEST(SheetLayout, FitsPicturesWithTheirProportions) {
    const struct {
        int width, height, boxWidth, boxHeight, wantWidth, wantHeight;
    } cases[] = {
        {400, 300, 100, 75, 100, 75},  // same proportions
        {150, 300, 100, 75, 38, 75},   // portrait: the height binds
        {300, 100, 100, 75, 100, 33},  // wide: the width binds
        {50, 40, 100, 75, 50, 40},     // small pictures are not enlarged
        {10000, 1, 100, 75, 100, 1},   // never below one pixel
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        fitInside(c.width, c.height, c.boxWidth, c.boxHeight, &w, &h);
        EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height;
    }
}

TEST(SheetLayout, CellsRunLeftToRightThenDown) {
    const SheetLayout layout = SheetLayout::make(5, 100, 75, 2, true);
    EXPECT_EQ(layout.rows, 3);
    const RECT third = layout.cell(2), fourth = layout.cell(3);
    EXPECT_EQ(third.left, layout.gap);
    EXPECT_EQ(fourth.left, layout.gap + 100 + layout.gap);
    EXPECT_EQ(third.top, fourth.top);
    EXPECT_EQ(third.top, layout.gap + 75 + layout.labelHeight + layout.gap);
    EXPECT_EQ(layout.label(2).top, third.bottom);
    EXPECT_EQ(layout.height(), layout.label(4).bottom + layout.gap);
    EXPECT_EQ(SheetLayout::make(9, 10, 10, 0, false).columns, 3);  // about square
    EXPECT_EQ(SheetLayout::make(2, 10, 10, 8, false).columns, 2);  // no empty columns
}

// A solid picture saved as a BMP file.
void writeSolid(const std::string &path, int width, int height, COLORREF color) {
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    ASSERT_EQ(toolkit().createBitmap(&bitmap, sizeof(bitmap), 1, width, height, 24, TK_ORDER_BGR,
                                     nullptr, TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    toolkit().fillBitmap(&bitmap, color);
    ASSERT_EQ(toolkit().saveFile(WideString(path).get(), &bitmap, TK_FMT_BMP, 24, 0, nullptr),
              TK_SUCCESS);
    toolkit().freeBitmap(&bitmap);
}

// Runs a script of the test support folder under the Python that has
// Pillow, with its output kept out of the test's; its exit status.
int runSupportScript(const std::string &script, const std::vector<std::string> &args) {
    std::string command =
        "/usr/bin/python3 '" + testsupport::dataPath("../support/" + script) + "'";
    for (const std::string &arg : args) command += " '" + arg + "'";
    const int status = std::system((command + " >/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sheet's cells against Pillow's reading of the pictures: place, size,
// colours with alpha over the background, and the background elsewhere.
int checkSheet(const SheetRequest &request, const std::vector<std::string> &pictures) {
    char background[8];
    std::snprintf(background, sizeof(background), "%02x%02x%02x", GetRValue(request.background),
                  GetGValue(request.background), GetBValue(request.background));
    std::vector<std::string> args = {
        request.output,
        "--cell",
        std::to_string(request.cellWidth) + "x" + std::to_string(request.cellHeight),
        "--columns",
        std::to_string(request.columns),
        "--background",
        background};
    args.insert(args.end(), pictures.begin(), pictures.end());
    return runSupportScript("sheet_check.py", args);
}

// Pictures Pillow wrote (a large JPEG, PNGs with alpha, one of them soft
// edged from clear to opaque, GIFs, one with a transparent colour) and a
// broken file, on three threads.
TEST(Sheet, PlacesEachPictureInItsCellInNameOrderAndSkipsBrokenFiles) {
    testsupport::ScratchDir dir;
    ASSERT_EQ(runSupportScript("sheet_pictures.py", {dir.path()}), 0) << "Pillow is missing";
    testsupport::writeFile(dir.file("c_broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0x00});

    SheetRequest request;
    ASSERT_TRUE(folderFiles(dir.path(), &request.files));
    request.output = dir.file("sheet.png");
    request.outputFormat = TK_FMT_PNG;
    request.cellWidth = 100;
    request.cellHeight = 75;
    request.columns = 2;
    request.background = RGB(10, 20, 30);
    request.threads = 3;
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.placed, 6);
    EXPECT_EQ(outcome.skipped, 1);
    std::rewind(errors);
    char line[512] = {};
    ASSERT_TRUE(std::fgets(line, sizeof(line), errors));
    EXPECT_NE(std::string(line).find("c_broken.jpg"), std::string::npos) << line;
    EXPECT_FALSE(std::fgets(line, sizeof(line), errors));  // one line for the one broken file
    std::fclose(errors);

    const std::vector<std::string> placed = {dir.file("a_photo.jpg"), dir.file("b_badge.png"),
                                             dir.file("c_bands.gif"), dir.file("d_small.gif"),
                                             dir.file("e_ramp.png"),  dir.file("f_clear.gif")};
    EXPECT_EQ(checkSheet(request, placed), 0);
}

// A folder of 200 pictures of distinct colours and shapes, every cell
// checked against its picture.
TEST(Sheet, TwoHundredPicturesEachInItsCell) {
    testsupport::ScratchDir dir;
    constexpr int kCount = 200;
    std::vector<std::string> pictures;
    for (int i = 0; i < kCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "p%03d.bmp", i);
        pictures.push_back(dir.file(name));
        writeSolid(pictures.back(), 20 + (i * 37) % 140, 20 + (i * 53) % 110,
                   RGB((i * 29) % 200 + 40, (i * 71) % 200 + 40, (i * 113) % 200 + 40));
    }
    SheetRequest request;
    ASSERT_TRUE(folderFiles(dir.path(), &request.files));
    ASSERT_EQ(request.files, pictures);
    request.output = dir.file("sheet.bmp");
    request.outputFormat = TK_FMT_BMP;
    request.cellWidth = 40;
    request.cellHeight = 30;
    request.columns = 20;
    request.background = RGB(0, 0, 0);
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    std::fclose(errors);
    ASSERT_TRUE(outcome.written) << outcome.error;
    ASSERT_EQ(outcome.placed, kCount);
    EXPECT_EQ(checkSheet(request, pictures), 0);
}

// A folder as a photo program leaves it: the pictures beside notes and
// sidecar files and a subfolder. Only the pictures are listed, a damaged one
// among them (it is named when it fails to load); the rest is no error.
TEST(Sheet, AFolderListsItsPicturesAndLeavesSideFilesOut) {
    testsupport::ScratchDir dir;
    ASSERT_EQ(runSupportScript("sheet_pictures.py", {dir.path()}), 0) << "Pillow is missing";
    testsupport::writeFile(dir.file("a_photo.xmp"), {'<', 'x', ':', 'x', 'm', 'p', '>'});
    testsupport::writeFile(dir.file("a_photo.aae"), {'<', '?', 'x', 'm', 'l', '?', '>'});
    testsupport::writeFile(dir.file("notes.txt"), {'h', 'i', '\n'});
    testsupport::writeFile(dir.file("album.json"), {'{', '}'});
    testsupport::writeFile(dir.file("empty.jpg"), {});
    testsupport::writeFile(dir.file("c_broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    testsupport::writeFile(dir.file("g_mark.wbmp"), testsupport::makeWbmp(8, 2, {0xF0, 0x0F}));
    ASSERT_EQ(mkdir(dir.file("b_more").c_str(), 0700), 0);
    writeSolid(dir.file("b_more/inner.bmp"), 10, 10, RGB(200, 200, 200));

    std::vector<std::string> files;
    ASSERT_TRUE(folderFiles(dir.path(), &files));
    const std::vector<std::string> pictures = {dir.file("a_photo.jpg"), dir.file("b_badge.png"),
                                               dir.file("c_bands.gif"), dir.file("c_broken.jpg"),
                                               dir.file("d_small.gif"), dir.file("e_ramp.png"),
                                               dir.file("f_clear.gif"), dir.file("g_mark.wbmp")};
    EXPECT_EQ(files, pictures);
    EXPECT_FALSE(folderFiles(dir.file("missing"), &files));
}

TEST(Sheet, NothingReadableWritesNothing) {
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("notes.txt"), {'h', 'i'});
    SheetRequest request;
    request.files = {dir.file("notes.txt"), dir.file("missing.png")};
    request.output = dir.file("sheet.png");
    request.outputFormat = TK_FMT_PNG;
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    std::fclose(errors);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.skipped, 2);
    EXPECT_FALSE(testsupport::fileExists(request.output));
}

}  // namespace
