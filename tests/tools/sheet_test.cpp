// The contact sheet: layout arithmetic, and real sheets of small folders
// checked cell by cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "extImage.h"
#include "sheet_builder.h"
#include "sheet_layout.h"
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

// Returns the pixel as 0xRRGGBB with the alpha byte masked off. A COLORREF keeps red in its lowest
// byte instead, so the two forms can't be compared directly. The read is checked with EXPECT_TRUE
// because ASSERT_TRUE can't be used in a function that returns a value.
uint32_t rgbAt(const extImage &image, int x, int y) {
    uint32_t argb = 0;
    EXPECT_TRUE(tk_get_pixel(&image.bitmap, x, y, &argb)) << x << "," << y;
    return argb & 0xFFFFFF;
}

TEST(Sheet, PlacesEachPictureInItsCellInNameOrderAndSkipsBrokenFiles) {
    testsupport::ScratchDir dir;
    writeSolid(dir.file("a_red.bmp"), 400, 300, RGB(255, 0, 0));
    writeSolid(dir.file("b_green.bmp"), 150, 300, RGB(0, 255, 0));
    // The opening bytes of a JPEG and nothing more. The name sorts between the green and the blue
    // picture, so a cell left empty for the broken file would shift blue and yellow and fail the
    // colour checks.
    testsupport::writeFile(dir.file("c_broken.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    writeSolid(dir.file("d_blue.bmp"), 100, 100, RGB(0, 0, 255));
    writeSolid(dir.file("e_yellow.bmp"), 30, 20, RGB(255, 255, 0));

    SheetRequest request;
    ASSERT_TRUE(folderFiles(dir.path(), &request.files));
    request.output = dir.file("sheet.bmp");
    request.outputFormat = TK_FMT_BMP;
    request.cellWidth = 100;
    request.cellHeight = 75;
    request.columns = 2;
    request.background = RGB(10, 20, 30);
    request.threads = 3;
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_EQ(outcome.placed, 4);
    EXPECT_EQ(outcome.skipped, 1);
    // buildSheet leaves the stream positioned after what it wrote, so it must go back to the start
    // before it can be read.
    std::rewind(errors);
    char line[512] = {};
    ASSERT_TRUE(std::fgets(line, sizeof(line), errors));
    EXPECT_NE(std::string(line).find("c_broken.jpg"), std::string::npos) << line;
    EXPECT_FALSE(std::fgets(line, sizeof(line), errors));  // one line for the one broken file
    std::fclose(errors);

    extImage sheet;
    ASSERT_EQ(sheet.loadFile(WideString(request.output).get(), 0), 1);
    // Laid out for the four pictures placed, not the five files listed. In two columns that is two
    // rows; counting the broken file would make three, and the height check below would fail.
    const SheetLayout layout = SheetLayout::make(4, 100, 75, 2, false);
    ASSERT_EQ(sheet.GetWidth(), layout.width());
    ASSERT_EQ(sheet.GetHeight(), layout.height());
    // RGB(10, 20, 30) in the byte order rgbAt returns: 0x0A, 0x14, 0x1E.
    const uint32_t background = 0x0A141E;
    struct Cell {
        // Sizes are written out rather than taken from fitInside, so a mistake there can't hide
        // itself: 100x100 is cut to 75x75 by the cell height, and 30x20 keeps its size.
        uint32_t color;
        int width, height;  // as fitted
    } cells[] = {{0xFF0000, 100, 75}, {0x00FF00, 38, 75}, {0x0000FF, 75, 75}, {0xFFFF00, 30, 20}};
    for (int i = 0; i < 4; ++i) {
        const RECT box = layout.cell(i);
        // The 38-wide green picture leaves 62 of the 100 columns free, so it starts about 31
        // pixels into its cell.
        const RECT picture = centredIn(box, cells[i].width, cells[i].height);
        const int cx = (picture.left + picture.right) / 2, cy = (picture.top + picture.bottom) / 2;
        EXPECT_EQ(rgbAt(sheet, cx, cy), cells[i].color) << "cell " << i;
        EXPECT_EQ(rgbAt(sheet, picture.left + 1, picture.top + 1), cells[i].color) << "cell " << i;
        // right and bottom are exclusive, so the last pixel is at -1 and this sample sits one
        // pixel further in.
        EXPECT_EQ(rgbAt(sheet, picture.right - 2, picture.bottom - 2), cells[i].color)
            << "cell " << i;
        // Only a picture narrower than its cell has background beside it inside the cell. Red
        // fills its cell and skips both checks, green and blue take this one, and yellow takes
        // both.
        if (picture.left > box.left) {
            EXPECT_EQ(rgbAt(sheet, picture.left - 1, cy), background) << "cell " << i;
        }
        if (picture.top > box.top) {
            EXPECT_EQ(rgbAt(sheet, cx, picture.top - 1), background) << "cell " << i;
        }
    }
    EXPECT_EQ(rgbAt(sheet, 2, 2), background);  // the margin
}

// A folder of 200 pictures of distinct colours and shapes, every cell
// checked against its picture: its colour at the centre and near each
// corner of the fitted rectangle, the background just outside it.
TEST(Sheet, TwoHundredPicturesEachInItsCell) {
    testsupport::ScratchDir dir;
    constexpr int kCount = 200, kCellWidth = 40, kCellHeight = 30;
    struct Picture {
        int width, height;
        COLORREF color;
    };
    std::vector<Picture> pictures;
    for (int i = 0; i < kCount; ++i) {
        // Sides run from 20 to 159 and from 20 to 129, so both shrunk and unenlarged pictures
        // occur. Channels run from 40 to 239, so no picture matches the black background. Since 29
        // and 200 share no factor, the red values alone differ for all 200 pictures. Picture 1,
        // for example, is 57x73 in RGB(69, 111, 153).
        const Picture p{20 + (i * 37) % 140, 20 + (i * 53) % 110,
                        RGB((i * 29) % 200 + 40, (i * 71) % 200 + 40, (i * 113) % 200 + 40)};
        pictures.push_back(p);
        char name[32];
        // Zero padding makes name order equal to number order, so picture i belongs in cell i.
        // Without it p10 would sort before p2.
        std::snprintf(name, sizeof(name), "p%03d.bmp", i);
        writeSolid(dir.file(name), p.width, p.height, p.color);
    }
    SheetRequest request;
    ASSERT_TRUE(folderFiles(dir.path(), &request.files));
    ASSERT_EQ(request.files.size(), size_t(kCount));
    request.output = dir.file("sheet.bmp");
    request.outputFormat = TK_FMT_BMP;
    request.cellWidth = kCellWidth;
    request.cellHeight = kCellHeight;
    request.columns = 20;
    request.background = RGB(0, 0, 0);
    FILE *errors = std::tmpfile();
    const SheetOutcome outcome = buildSheet(request, errors);
    std::fclose(errors);
    ASSERT_TRUE(outcome.written) << outcome.error;
    ASSERT_EQ(outcome.placed, kCount);

    extImage sheet;
    ASSERT_EQ(sheet.loadFile(WideString(request.output).get(), 0), 1);
    const SheetLayout layout = SheetLayout::make(kCount, kCellWidth, kCellHeight, 20, false);
    ASSERT_EQ(sheet.GetWidth(), layout.width());
    ASSERT_EQ(sheet.GetHeight(), layout.height());
    for (int i = 0; i < kCount; ++i) {
        const Picture &p = pictures[size_t(i)];
        int w = 0, h = 0;
        // The expected size comes from the function the first test checks against fixed numbers;
        // what is tested here is that the sheet agrees with it. Picture 1 is bound by its height:
        // 57x73 becomes 23x30.
        fitInside(p.width, p.height, kCellWidth, kCellHeight, &w, &h);
        const RECT box = layout.cell(i), fitted = centredIn(box, w, h);
        // Moves red from the low byte of the COLORREF to the top, as rgbAt returns it: picture 1
        // gives 0x456F99.
        const uint32_t want = (uint32_t(GetRValue(p.color)) << 16) |
                              (uint32_t(GetGValue(p.color)) << 8) | GetBValue(p.color);
        const int cx = (fitted.left + fitted.right) / 2, cy = (fitted.top + fitted.bottom) / 2;
        EXPECT_EQ(rgbAt(sheet, cx, cy), want) << "picture " << i;
        EXPECT_EQ(rgbAt(sheet, fitted.left, fitted.top), want) << "picture " << i;
        EXPECT_EQ(rgbAt(sheet, fitted.right - 1, fitted.bottom - 1), want) << "picture " << i;
        if (fitted.left > box.left) {
            EXPECT_EQ(rgbAt(sheet, fitted.left - 1, cy), 0u) << i;
        }
        if (fitted.bottom < box.bottom) {
            // bottom is exclusive, so this row is the first one below the picture.
            EXPECT_EQ(rgbAt(sheet, cx, fitted.bottom), 0u) << i;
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
