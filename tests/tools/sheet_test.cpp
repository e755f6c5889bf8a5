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
#include "sheet_pages.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

// Checks the arithmetic that fits pictures into cells, then builds real sheets from small folders
// and reads them back pixel by pixel. The sheet tests write solid-colour BMPs into a scratch
// folder, run buildSheet on the list of files, load the result and compare it with a SheetLayout
// made from the same numbers. Solid colours let a few samples show which picture landed in a cell
// and where its edges are. The file list is taken before the sheet is written into the same
// folder, so the output is not among its own inputs.
TEST(SheetLayout, FitsPicturesWithTheirProportions) {
    const struct {
        // The wanted sides are rounded to the nearest pixel: 150x300 in a 100x75 box scales by
        // 75/300, so the width is 37.5 and becomes 38, while 300x100 scales by 1/3 and its height
        // of 33.3 becomes 33.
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

// Five pictures in two columns need three rows, the last one half full. Indexes 2 and 3 are
// therefore the two cells of the second row, and index 4 stands alone in the third, which is why
// its label decides the sheet's height.
TEST(SheetLayout, CellsRunLeftToRightThenDown) {
    const SheetLayout layout = SheetLayout::make(5, 100, 75, 2, true);
    EXPECT_EQ(layout.rows, 3);
    const RECT third = layout.cell(2), fourth = layout.cell(3);
    EXPECT_EQ(third.left, layout.gap);
    EXPECT_EQ(fourth.left, layout.gap + 100 + layout.gap);
    EXPECT_EQ(third.top, fourth.top);
    // The second row starts below the top gap, one cell, that cell's label strip and another gap.
    // The strip counts here because the last argument of make is true.
    EXPECT_EQ(third.top, layout.gap + 75 + layout.labelHeight + layout.gap);
    EXPECT_EQ(layout.label(2).top, third.bottom);
    EXPECT_EQ(layout.height(), layout.label(4).bottom + layout.gap);
    // A column count of 0 leaves the choice to make: nine pictures give 3 x 3.
    EXPECT_EQ(SheetLayout::make(9, 10, 10, 0, false).columns, 3);  // about square
    EXPECT_EQ(SheetLayout::make(2, 10, 10, 8, false).columns, 2);  // no empty columns
}

// Pages are blocks of whole cells: at most the rows asked for, and as many
// rows and columns as the format's side holds; the empty blocks at the end
// of the last band are no pages.
TEST(SheetPages, CutsTheGridIntoBlocksThatFit) {
    // 10 cells of 100 x 75 with the gap of 8: a column is 108 pixels, a row 83.
    const SheetLayout whole = SheetLayout::make(25, 100, 75, 10, false);  // 10 x 3, 5 in the last
    const struct {
        int rows, side;
        uint64_t pixels;
        int wantRows, wantColumns, wantPages;
        bool wantCut, wantMemoryCut;
    } cases[] = {
        {0, 65535, 1 << 28, 3, 10, 1, false, false},  // one page
        {2, 65535, 1 << 28, 2, 10, 2, false, false},  // asked for: 2 rows, then 1
        {0, 200, 1 << 28, 2, 1, 15, true, false},     // 8 + 2 * 83 rows, 8 + 108 columns fit
        {1, 550, 1 << 28, 1, 5, 5, true, false},      // the last band's second block is empty
        // A page 1088 wide holding 2 rows (174 high) but not 3 (257 high).
        {0, 65535, 1088 * 256, 2, 10, 2, false, true},
        {2, 65535, 1088 * 100, 2, 10, 2, false, false},  // asked for: left to be refused
        {0, 65535, 1088 * 90, 3, 10, 1, false, false},   // not one row: left to be refused
    };
    for (const auto &c : cases) {
        SheetPages pages;
        ASSERT_TRUE(SheetPages::make(whole, 25, c.rows, c.side, c.pixels, &pages));
        EXPECT_EQ(pages.rowsPerPage, c.wantRows) << c.side;
        EXPECT_EQ(pages.columnsPerPage, c.wantColumns) << c.side;
        EXPECT_EQ(pages.pages, c.wantPages) << c.side;
        EXPECT_EQ(pages.cutByFormat, c.wantCut) << c.side;
        EXPECT_EQ(pages.cutByMemory, c.wantMemoryCut) << c.pixels;
        for (int page = 0; page < pages.pages; ++page) {
            const SheetLayout grid = pages.layout(page);
            EXPECT_LE(grid.width(), c.side);
            EXPECT_LE(grid.height(), c.side);
            if (c.wantMemoryCut) {
                EXPECT_LE(uint64_t(grid.width()) * grid.height(), c.pixels);
            }
            EXPECT_GE(pages.pictureAt(page, 0), 0) << "page " << page << " is empty";
        }
    }
    // Every picture on exactly one page, in reading order within a band.
    SheetPages pages;
    ASSERT_TRUE(SheetPages::make(whole, 25, 2, 550, 1 << 28, &pages));
    std::vector<int> seen(25, 0);
    for (int page = 0; page < pages.pages; ++page) {
        const SheetLayout grid = pages.layout(page);
        for (int cell = 0; cell < grid.columns * grid.rows; ++cell)
            if (const int picture = pages.pictureAt(page, cell); picture >= 0) ++seen[picture];
    }
    EXPECT_EQ(seen, std::vector<int>(25, 1));
    EXPECT_EQ(pages.pictureAt(1, 0), 5);  // the second block of the first band
    EXPECT_EQ(pages.pictureAt(1, 5), 15);
    EXPECT_FALSE(SheetPages::make(whole, 25, 0, 100, 1 << 28, &pages));  // not one cell fits

    EXPECT_EQ(pageFileName("out/sheet.jpg", 0, 1), "out/sheet.jpg");
    EXPECT_EQ(pageFileName("out/sheet.jpg", 2, 3), "out/sheet-3.jpg");
    EXPECT_EQ(pageFileName("out.d/sheet", 0, 2), "out.d/sheet-1");
    EXPECT_EQ(pageFileName(".sheet", 1, 2), ".sheet-2");
}

// A solid picture saved as a BMP file.
void writeSolid(const std::string &path, int width, int height, COLORREF color) {
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    // A failed ASSERT_EQ returns from this helper only, and the calling test runs on. It also
    // needs a function returning void, as this one does.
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
int checkSheet(const SheetRequest &request, const std::vector<std::string> &pictures,
               std::vector<std::string> pageArgs = {}) {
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
    args.insert(args.end(), pageArgs.begin(), pageArgs.end());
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
    ASSERT_TRUE(folderFiles(dir.path(), true, &request.files));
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
    ASSERT_TRUE(folderFiles(dir.path(), true, &request.files));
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
    ASSERT_TRUE(folderFiles(dir.path(), true, &files));
    const std::vector<std::string> pictures = {dir.file("a_photo.jpg"), dir.file("b_badge.png"),
                                               dir.file("c_bands.gif"), dir.file("c_broken.jpg"),
                                               dir.file("d_small.gif"), dir.file("e_ramp.png"),
                                               dir.file("f_clear.gif"), dir.file("g_mark.wbmp")};
    EXPECT_EQ(files, pictures);
    EXPECT_FALSE(folderFiles(dir.file("missing"), true, &files));
}

// Solid pictures of distinct colours and sizes, `count` of them, named in
// their order.
std::vector<std::string> writeSolids(testsupport::ScratchDir &dir, int count) {
    std::vector<std::string> pictures;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "p%03d.bmp", i);
        pictures.push_back(dir.file(name));
        writeSolid(pictures.back(), 8 + (i * 37) % 60, 8 + (i * 53) % 50,
                   RGB((i * 29) % 200 + 40, (i * 71) % 200 + 40, (i * 113) % 200 + 40));
    }
    return pictures;
}

// All that `errors` holds.
std::string readAll(FILE *errors) {
    std::rewind(errors);
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), errors)) text += buffer;
    return text;
}

// --rows: 23 pictures in 4 columns make pages of 2, 2 and 2 rows (the last
// short); each page is checked cell by cell.
TEST(Sheet, PagesOfTheRowsAskedForEachInItsFile) {
    testsupport::ScratchDir dir;
    const std::vector<std::string> pictures = writeSolids(dir, 23);
    SheetRequest request;
    request.files = pictures;
    request.output = dir.file("sheet.png");
    request.outputFormat = TK_FMT_PNG;
    request.cellWidth = 40;
    request.cellHeight = 30;
    request.columns = 4;
    request.rowsPerPage = 2;
    request.background = RGB(0, 0, 0);
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    const std::string said = readAll(errors);
    std::fclose(errors);
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.pages, 3);
    EXPECT_EQ(outcome.placed, 23);
    EXPECT_EQ(said, "");  // asked for: no note
    EXPECT_EQ(checkSheet(request, pictures, {"--rows", "2"}), 0);
}

// A WebP sheet of 1030 columns of 8 x 8 cells is 16488 pixels wide, more
// than WebP holds: it is paged by itself, 1023 columns a page, with a note.
TEST(Sheet, AWebPSheetWiderThanTheFormatIsPaged) {
    testsupport::ScratchDir dir;
    const std::vector<std::string> solids = writeSolids(dir, 5);
    SheetRequest request;
    for (int i = 0; i < 1030; ++i) request.files.push_back(solids[size_t(i) % solids.size()]);
    request.output = dir.file("sheet.webp");
    request.outputFormat = TK_FMT_WEBP;
    request.quality = 100;  // lossless, so the cells can be checked
    request.cellWidth = 8;
    request.cellHeight = 8;
    request.columns = 1030;
    request.background = RGB(0, 0, 0);
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    const std::string said = readAll(errors);
    std::fclose(errors);
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.pages, 2);
    EXPECT_EQ(outcome.width, 8 + 1023 * 16);
    EXPECT_NE(said.find("sheet.webp: 2 pages of 1 row and 1023 columns"), std::string::npos)
        << said;
    EXPECT_NE(said.find("16383"), std::string::npos) << said;
    EXPECT_EQ(checkSheet(request, request.files, {"--rows", "1", "--page-columns", "1023"}), 0);
}

// Pages of the rows asked for that are too large for memory are refused
// from the headers alone: the picture whose data is cut short, named when
// the sheet is made, is never decoded, and nothing is written. (Without
// --rows such a sheet is paged by memory instead.)
TEST(Sheet, APageTooLargeForMemoryIsRefusedBeforeAnythingIsDecoded) {
    testsupport::ScratchDir dir;
    writeSolid(dir.file("whole.bmp"), 10, 10, RGB(200, 30, 30));
    testsupport::Bytes bytes = testsupport::readFile(dir.file("whole.bmp"));
    bytes.resize(60);  // the header and a few pixels
    testsupport::writeFile(dir.file("cut.bmp"), bytes);

    SheetRequest request;
    request.files.assign(15, dir.file("whole.bmp"));
    request.files.push_back(dir.file("cut.bmp"));
    request.output = dir.file("sheet.png");
    request.outputFormat = TK_FMT_PNG;
    request.columns = 8;
    const struct {
        int cellSide, rows;
        bool refused;
    } cases[] = {
        {40, 2, false},   // made: the cut picture is named
        {4096, 2, true},  // 8 x 2 cells of 4096: 32840 x 8216 pixels, over 2^28
    };
    for (const auto &c : cases) {
        request.cellWidth = request.cellHeight = c.cellSide;
        request.rowsPerPage = c.rows;
        FILE *errors = std::tmpfile();
        const SheetOutcome outcome = buildSheet(request, errors);
        const std::string said = readAll(errors);
        std::fclose(errors);
        EXPECT_EQ(outcome.written, !c.refused) << c.cellSide;
        if (c.refused) {
            EXPECT_NE(outcome.error.find("32840 x 8216 is too large for memory"), std::string::npos)
                << outcome.error;
            EXPECT_EQ(said, "");
            EXPECT_FALSE(testsupport::fileExists(request.output));
        } else {
            EXPECT_EQ(outcome.placed, 15);
            EXPECT_NE(said.find("cut.bmp"), std::string::npos) << said;
            std::remove(request.output.c_str());
        }
    }
}

TEST(Sheet, NothingReadableWritesNothing) {
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("notes.txt"), {'h', 'i'});
    SheetRequest request;
    // One file exists but holds no picture, the other does not exist; both must count as skipped.
    request.files = {dir.file("notes.txt"), dir.file("missing.png")};
    request.output = dir.file("sheet.png");
    request.outputFormat = TK_FMT_PNG;
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    std::fclose(errors);
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.skipped, 2);
    // The path must stay absent: not even an empty file may be left behind.
    EXPECT_FALSE(testsupport::fileExists(request.output));
}

}  // namespace
