#include "sheet_zoom.h"

#include <cstdio>

#include "picture_quality.h"
#include "zoom_page.h"
#include "zoom_pyramid.h"
#include "zoom_viewer.h"

namespace {

// The most the strips of a zoomable pyramid may hold: those of a sheet some
// 350000 pixels wide. Its height costs nothing.
constexpr uint64_t kZoomStripLimit = uint64_t(1) << 29;

// The zoomable sheet's cells, each picture that was painted with its
// rectangle on the sheet.
std::vector<ZoomCell> zoomCells(const SheetJob &job, const SheetLayout &whole) {
    std::vector<ZoomCell> cells;
    for (size_t picture = 0; picture < job.placed.size(); ++picture) {
        if (!job.shown[picture]) continue;
        const size_t file = job.placed[picture];
        const CellHeader &header = job.headers[file];
        const RECT place = placeInCell(whole, int(picture), header);
        ZoomCell cell;
        cell.x = int(place.left);
        cell.y = int(place.top);
        cell.width = int(place.right - place.left);
        cell.height = int(place.bottom - place.top);
        cell.name = baseName(job.request.files[file]);
        cell.date = header.date;
        cell.pixelWidth = header.width;
        cell.pixelHeight = header.height;
        cell.bytes = header.bytes;
        if (header.movie) cell.movieSeconds = header.seconds;
        cells.push_back(std::move(cell));
    }
    return cells;
}

}  // namespace

// The sheet as one zoomable pyramid and its page. The pyramid holds a strip
// of rows a level, so its width, not its height, bounds its memory.
bool writeZoomSheet(const SheetJob &job, const SheetLayout &whole) {
    const SheetRequest &request = job.request;
    std::string viewer, error;
    if (!findZoomViewer(&viewer, &error)) {
        job.outcome.error = error;
        return false;
    }
    if (ZoomPyramid::stripBytes(whole.width(), whole.height()) > kZoomStripLimit) {
        char reason[200];
        std::snprintf(reason, sizeof(reason),
                      "a sheet %d pixels wide is too wide for a zoomable pyramid: fewer "
                      "--columns or a smaller --cell",
                      whole.width());
        job.outcome.error = reason;
        return false;
    }
    ZoomPyramid pyramid(request.zoom, whole.width(), whole.height(),
                        qualityFactorFor(request.quality), request.threads);
    if (!pyramid.ok()) {
        job.outcome.error = pyramid.error();
        return false;
    }
    if (!buildPage(job, 0, pyramid)) return false;
    if (!writeZoomPage(request.zoom, whole.width(), whole.height(), zoomCells(job, whole),
                       request.background, viewer, &error)) {
        job.outcome.error = error;
        return false;
    }
    return true;
}
