// A picture fitted into a box comes out at exactly the fitted size, to the
// pixel, on every road that fits it: the toolkit's sized load asked for the
// fitted sides, the thumbnail command and the contact sheet's cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "commands.h"
#include "sheet_builder.h"
#include "sheet_layout.h"
#include "test_support.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace {

// The thumbnail arguments below spell this box again as "200x150", and the fitted sides in kCases
// are worked out for it, so all three change together.
constexpr int kBoxWidth = 200, kBoxHeight = 150;
// pictureWithin tells picture from background by brightness, so this has to stay dark.
constexpr COLORREF kBackground = RGB(0, 0, 0);

// The fitted sides are written out, not computed, so the test shares no rounding with the code it
// checks. The smaller of the two scales decides: a 1000 x 1000 picture takes 150/1000 and becomes
// 150 x 150. A side never falls below one pixel: 1 x 5000 would be 0.03 wide and is expected as 1.
struct FitCase {
    const char *name;
    int width, height;        // the picture's
    int fitWidth, fitHeight;  // inside 200 x 150
};

constexpr FitCase kCases[] = {
    {"wide16x9", 1920, 1080, 200, 113},  // 112.5 rounds up, once
    {"photo4x3", 1600, 1200, 200, 150}, {"square", 1000, 1000, 150, 150},
    {"tall", 1, 5000, 1, 150},          {"wide", 5000, 1, 200, 1},
};

// A light solid picture, which stands out from the black background to its
// last pixel after any reduction.
void writeSolid(const std::string &path, int32_t format, int width, int height) {
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    ASSERT_EQ(toolkit().createBitmap(&bitmap, sizeof(bitmap), 1, width, height, 24, TK_ORDER_BGR,
                                     nullptr, TK_TOP_LEFT, nullptr, 0),
              TK_SUCCESS);
    // The channels add up to 540, far above the limit of 72 in pictureWithin, which leaves ample
    // room for JPEG loss.
    toolkit().fillBitmap(&bitmap, RGB(200, 180, 160));
    ASSERT_EQ(toolkit().saveFile(WideString(path).get(), &bitmap, format, 24, 0, nullptr),
              TK_SUCCESS);
    toolkit().freeBitmap(&bitmap);
}

// The size of a picture file as the toolkit loads it whole.
void sizeOfFile(const std::string &path, int *width, int *height) {
    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    *width = *height = 0;
    // A failed load leaves both sides at 0, which no case expects, so the caller's comparison
    // reports it.
    if (toolkit().loadFile(WideString(path).get(), &bitmap, sizeof(bitmap), 24, TK_ORDER_BGR,
                           nullptr, nullptr) == TK_SUCCESS) {
        *width = bitmap.Width;
        *height = bitmap.Height;
    }
    toolkit().freeBitmap(&bitmap);
}

// The bounding box of the pixels of `box` that are not the black background.
RECT pictureWithin(const struct_TK_Bitmap &sheet, const RECT &box) {
    // Starts inside out, so the first bright pixel sets all four edges. If none is found, left
    // stays beyond right and the comparison with the expected edges fails.
    RECT found{box.right, box.bottom, box.left, box.top};
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            uint32_t argb = 0;
            tk_get_pixel(&sheet, x, y, &argb);
            // The sum ignores alpha and the order of the colour channels. Below 72, an average of
            // 24 a channel, a pixel counts as background.
            if ((argb & 0xFF) + ((argb >> 8) & 0xFF) + ((argb >> 16) & 0xFF) < 3 * 24) continue;
            found.left = std::min<LONG>(found.left, x);
            found.top = std::min<LONG>(found.top, y);
            // Right and bottom are exclusive, as in the cell's own RECT: a picture one pixel wide
            // at x = 99 gives left 99 and right 100.
            found.right = std::max<LONG>(found.right, x + 1);
            found.bottom = std::max<LONG>(found.bottom, y + 1);
        }
    return found;
}

// The parameter is the format code the source pictures are saved in.
class FitOnce : public ::testing::TestWithParam<int32_t> {};

TEST_P(FitOnce, EveryRoadGivesTheFittedSizeToThePixel) {
    const int32_t format = GetParam();
    const char *ending = format == TK_FMT_JPEG ? ".jpg" : ".png";
    testsupport::ScratchDir dir;
    // Filled in the loop below in the order of kCases, so that cell i of the sheet holds case i.
    SheetRequest sheet;
    for (const FitCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ending);
        writeSolid(path, format, c.width, c.height);
        sheet.files.push_back(path);

        struct_TK_Bitmap sized;
        toolkit().initBitmapHandle(&sized, sizeof(sized), 1, 1, 1);
        ASSERT_EQ(toolkit().loadFileSized(WideString(path).get(), &sized, sizeof(sized), c.fitWidth,
                                          c.fitHeight, 0, 4, TK_ORDER_BGR, nullptr, nullptr),
                  TK_SUCCESS);
        EXPECT_EQ(sized.Width, c.fitWidth);
        EXPECT_EQ(sized.Height, c.fitHeight);
        toolkit().freeBitmap(&sized);

        // The thumbnail is a PNG whichever format the source has.
        const std::string thumb = dir.file(std::string(c.name) + "-thumb.png");
        std::string args[] = {"thumb", path, thumb, "--size", "200x150"};
        // The command takes mutable char pointers, so they point into the strings of args, which
        // must outlive the call.
        char *argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                        args[4].data()};
        ASSERT_EQ(runThumbCommand(5, argv), 0);
        int width = 0, height = 0;
        sizeOfFile(thumb, &width, &height);
        EXPECT_EQ(width, c.fitWidth);
        EXPECT_EQ(height, c.fitHeight);
    }

    sheet.output = dir.file("sheet.png");
    sheet.outputFormat = TK_FMT_PNG;
    sheet.cellWidth = kBoxWidth;
    sheet.cellHeight = kBoxHeight;
    // As many columns as pictures puts all the cells in one row.
    sheet.columns = int(std::size(kCases));
    sheet.background = kBackground;
    const SheetOutcome outcome = buildSheet(sheet, stderr);
    ASSERT_TRUE(outcome.written) << outcome.error;
    struct_TK_Bitmap canvas;
    toolkit().initBitmapHandle(&canvas, sizeof(canvas), 1, 1, 1);
    ASSERT_EQ(toolkit().loadFile(WideString(sheet.output).get(), &canvas, sizeof(canvas), 24,
                                 TK_ORDER_BGR, nullptr, nullptr),
              TK_SUCCESS);
    // Built from the same count, cell size and columns as the request, so that its cells lie where
    // the sheet's pictures were drawn.
    const SheetLayout layout =
        SheetLayout::make(int(std::size(kCases)), kBoxWidth, kBoxHeight, sheet.columns, false);
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const FitCase &c = kCases[i];
        SCOPED_TRACE(c.name);
        const RECT cell = layout.cell(int(i));
        const RECT found = pictureWithin(canvas, cell);
        // The picture is centred and an odd spare pixel goes to the right or bottom. For 200 x 113
        // the top margin is (150 - 113) / 2 = 18, leaving 19 rows below; for a width of 1 the left
        // margin is 99.
        const LONG left = cell.left + (kBoxWidth - c.fitWidth) / 2;
        const LONG top = cell.top + (kBoxHeight - c.fitHeight) / 2;
        EXPECT_EQ(found.left, left);
        EXPECT_EQ(found.top, top);
        EXPECT_EQ(found.right, left + c.fitWidth);
        EXPECT_EQ(found.bottom, top + c.fitHeight);
    }
    toolkit().freeBitmap(&canvas);
}

INSTANTIATE_TEST_SUITE_P(ReducedAndWholeDecodes, FitOnce,
                         ::testing::Values(int32_t(TK_FMT_JPEG), int32_t(TK_FMT_PNG)),
                         [](const ::testing::TestParamInfo<int32_t> &info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so the codes are turned into words.
                             return std::string(info.param == TK_FMT_JPEG ? "Jpeg" : "Png");
                         });

}  // namespace
