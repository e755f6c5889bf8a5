// Makes a zoomable sheet of a folder's pictures as `extimg sheet DIR --zoom
// OUT` does, for the page's browser test: the pictures in name order, each
// at its own size centred in a cell of 160 x 120, the rows handed to the
// pyramid in bands, then the page. Usage: zoom_sheet_maker DIR OUT
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/bitmap_store.h"
#include "toolkit.h"
#include "win_kernel.h"
#include "zoom_page.h"
#include "zoom_pyramid.h"
#include "zoom_viewer.h"

namespace {

// Cell size is a limit, not a scale: a picture is never resized to it. The gap lies between cells
// and also along all four edges of the sheet.
constexpr int kCellWidth = 160, kCellHeight = 120, kGap = 8;
constexpr COLORREF kBackground = RGB(40, 40, 40);

// Returns 1 so that main can print the reason and end with a failing exit status in one statement.
int fail(const std::string &why) {
    std::fprintf(stderr, "zoom_sheet_maker: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) return fail("usage: zoom_sheet_maker DIR OUT");
    const std::string folder = argv[1], out = argv[2];
    std::string viewer, error;
    // Looked up before any picture is loaded or the pyramid opened, so a run without a viewer ends
    // early.
    if (!findZoomViewer(&viewer, &error)) return fail(error);

    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    if (!dir) return fail(folder + ": " + std::strerror(errno));
    while (dirent *item = readdir(dir))
        if (item->d_name[0] != '.') names.push_back(item->d_name);
    closedir(dir);
    // readdir gives entries in no set order; sorting by byte value makes the cell positions
    // repeatable.
    std::sort(names.begin(), names.end());
    if (names.empty()) return fail(folder + " holds no pictures");

    const int count = int(names.size());
    // The smallest near-square grid that holds them all, with rows rounded up. Five pictures give
    // 3 columns and (5 + 2) / 3 = 2 rows, so a sheet of 8 + 3 * 168 = 512 by 8 + 2 * 128 = 264.
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    const int width = kGap + columns * (kCellWidth + kGap);
    const int height = kGap + rows * (kCellHeight + kGap);
    std::vector<uint8_t> canvas(size_t(width) * size_t(height) * 3);
    // Blue goes first because the canvas is packed BGR, three bytes a pixel with no row padding.
    for (size_t i = 0; i < canvas.size(); i += 3) {
        canvas[i] = GetBValue(kBackground);
        canvas[i + 1] = GetGValue(kBackground);
        canvas[i + 2] = GetRValue(kBackground);
    }

    std::vector<ZoomCell> cells;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + names[size_t(i)];
        struct_TK_Bitmap picture;
        toolkit().initBitmapHandle(&picture, sizeof(picture), 1, 1, 24);
        WideString wide(path);
        // Asking for 24-bit BGR gives the canvas's own pixel layout, which lets the rows below be
        // copied byte for byte.
        const int status = toolkit().loadFile(wide.get(), &picture, sizeof(picture), 24,
                                              TK_ORDER_BGR, nullptr, nullptr);
        if (status != TK_SUCCESS) return fail(path + ": " + tk_status_text(status));
        const tk::MemoryRef memory = tk::resolve(&picture);
        // A larger picture is cut to its top-left part. One of 200 x 50 draws 160 x 50, at offset
        // 0 across and 35 down in its cell.
        const int w = std::min<int>(picture.Width, kCellWidth);
        const int h = std::min<int>(picture.Height, kCellHeight);
        const int left = kGap + (i % columns) * (kCellWidth + kGap) + (kCellWidth - w) / 2;
        const int top = kGap + (i / columns) * (kCellHeight + kGap) + (kCellHeight - h) / 2;
        for (int y = 0; y < h; ++y)
            std::memcpy(&canvas[(size_t(top + y) * size_t(width) + size_t(left)) * 3],
                        tk::displayRow(&picture, memory.get(), y), size_t(w) * 3);
        struct stat info {};
        stat(path.c_str(), &info);
        ZoomCell cell;
        // The rectangle covers the pixels drawn, while pixelWidth and pixelHeight keep the
        // uncropped size.
        cell.x = left, cell.y = top, cell.width = w, cell.height = h;
        cell.name = names[size_t(i)];
        cell.pixelWidth = picture.Width, cell.pixelHeight = picture.Height;
        cell.bytes = uint64_t(info.st_size);
        cells.push_back(cell);
        toolkit().freeBitmap(&picture);
    }

    ZoomPyramid pyramid(out, width, height, 0, 0);
    // The last band is shorter when 50 does not divide the height: 264 rows end with a band of 14.
    for (int top = 0; top < height && pyramid.ok(); top += 50)
        if (!pyramid.write(&canvas[size_t(top) * size_t(width) * 3], ptrdiff_t(width) * 3,
                           std::min(50, height - top)))
            break;
    if (!pyramid.ok() || !pyramid.finish()) return fail(pyramid.error());
    if (!writeZoomPage(out, width, height, cells, kBackground, viewer, &error)) return fail(error);
    std::printf("%d pictures, %d x %d\n", count, width, height);
    return 0;
}
