#include "sheet_builder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "cli_output.h"
#include "dc_fill.h"
#include "extImage.h"
#include "page_file_sink.h"
#include "picture_formats.h"
#include "picture_limits.h"
#include "picture_quality.h"
#include "sheet_bands.h"
#include "sheet_cells.h"
#include "sheet_labels.h"
#include "sheet_layout.h"
#include "sheet_movies.h"
#include "sheet_pages.h"
#include "toolkit.h"
#include "zoom_page.h"
#include "zoom_pyramid.h"
#include "zoom_viewer.h"

namespace {

// Runs `work(i)` for every i below `count` on `threads` threads (0: one per
// core), each taking the next i as it is free, so the files are taken in
// order.
template <typename Work>
void onEveryCore(size_t count, unsigned threads, const Work &work) {
    if (!threads) threads = std::thread::hardware_concurrency();
    threads = std::clamp<unsigned>(threads, 1, unsigned(std::max<size_t>(count, 1)));
    std::atomic<size_t> next{0};
    auto run = [&] {
        for (size_t i; (i = next++) < count;) work(i);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (std::thread &thread : pool) thread.join();
}

// The most the strips of a zoomable pyramid may hold: those of a sheet some
// 350000 pixels wide. Its height costs nothing.
constexpr uint64_t kZoomStripLimit = uint64_t(1) << 29;

unsigned threadsFor(const SheetRequest &request) {
    return request.threads ? request.threads : std::max(1u, std::thread::hardware_concurrency());
}

// True unless the file is plainly no picture: its first bytes are no format's
// the toolkit reads, and the image object does not read it itself either
// (WBMP, which has no signature of its own). A file that cannot be read is
// kept, so that its load says why.
bool mayBePicture(const std::string &path, bool movies) {
    WideString wide(path);
    if (!wide.ok()) return true;
    if (tk_format_of_file(wide.get()) != 0) return true;
    if (movies && looksLikeMovie(path)) return true;
    extImage probe;
    int width = 0, height = 0, bitsPerPixel = 0;
    return probe.GetFileDemention(wide.get(), width, height, bitsPerPixel, nullptr) == 1;
}

// Draws `name` into the label strip under a cell: the strip's top-left pixel
// is `target`, rows `stride` bytes apart, 24-bit B, G, R.
bool paintLabel(const std::string &name, uint8_t *target, ptrdiff_t stride, int width, int height,
                COLORREF background, std::string *error) {
    std::vector<uint32_t> box(size_t(width) * size_t(height), pixelOf(background));
    // Light text on dark sheets, dark text on light ones.
    const unsigned luma =
        (GetRValue(background) * 3 + GetGValue(background) * 6 + GetBValue(background)) / 10;
    const uint32_t ink = luma < 128 ? 0xE8E8E8 : 0x202020;
    if (!drawLabel(name, reinterpret_cast<uint8_t *>(box.data()), width * 4, width, height, ink,
                   error))
        return false;
    for (int y = 0; y < height; ++y) {
        uint8_t *row = target + y * stride;
        const uint32_t *in = box.data() + size_t(y) * size_t(width);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = uint8_t(in[x]);
            row[3 * x + 1] = uint8_t(in[x] >> 8);
            row[3 * x + 2] = uint8_t(in[x] >> 16);
        }
    }
    return true;
}

// What the pages of one sheet share while they are built one after another.
struct SheetJob {
    const SheetRequest &request;
    const SheetPages &pages;
    const std::vector<size_t> &placed;  // the file of each picture on the sheet
    const std::vector<CellHeader> &headers;
    // Set for each picture (by its place on the sheet) once it is painted.
    std::vector<char> &shown;
    ProgressBar &progress;
    FILE *errors;
    SheetOutcome &outcome;
};

// Bands of rows waiting for the sink, beside those the workers paint: with
// one band a row of cells, the workers (taking cells in order) paint at most
// threads / columns + 1 rows at once.
int bandSlots(unsigned threads, int columns) {
    return int((threads + unsigned(columns) - 1) / unsigned(columns)) + 2;
}

// Builds page `page` into `sink`: its own pictures are decoded on every
// core, each straight into its cell in a band of the page, and each band is
// handed to the sink as soon as its cells are painted, so memory follows a
// few bands. False (with the outcome's error) when the page cannot be made
// or written; with `commit` false the sink is not finished (nothing placed).
bool buildPage(const SheetJob &job, int page, RowSink &sink) {
    const SheetRequest &request = job.request;
    const SheetLayout grid = job.pages.layout(page);
    const int pitch = grid.cellHeight + grid.labelHeight + grid.gap;
    const size_t cells = size_t(grid.columns) * size_t(grid.rows);
    std::vector<int> waiting(size_t(grid.rows), 0);
    for (size_t cell = 0; cell < cells; ++cell)
        if (job.pages.pictureAt(page, int(cell)) >= 0) ++waiting[cell / size_t(grid.columns)];

    const unsigned threads = threadsFor(request);
    SheetBands bands(grid.width(), pitch, std::move(waiting), grid.gap,
                     bandSlots(threads, grid.columns), request.background, sink);
    if (!bands.ok()) {
        job.outcome.error = "the sheet is too large for memory";
        return false;
    }
    std::vector<std::string> failures(cells);
    std::atomic<int> painted{0};
    std::mutex labelMutex;
    std::string labelError;
    onEveryCore(cells, threads, [&](size_t cell) {
        const int picture = job.pages.pictureAt(page, int(cell));
        if (picture < 0) return;
        const int row = int(cell / size_t(grid.columns));
        const size_t file = job.placed[size_t(picture)];
        const std::string &path = request.files[file];
        const CellHeader &header = job.headers[file];
        if (uint8_t *band = bands.acquire(row)) {
            int width = 1, height = 1;
            fitInside(header.width, header.height, request.cellWidth, request.cellHeight, &width,
                      &height);
            const RECT place = centredIn(grid.cell(int(cell)), width, height);
            const int bandTop = row * pitch;
            const ptrdiff_t stride = bands.stride();
            failures[cell] =
                paintCell(path, header, width, height, request.background,
                          band + (place.top - bandTop) * stride + place.left * 3, stride);
            if (failures[cell].empty()) {
                ++painted;
                job.shown[size_t(picture)] = 1;
                if (request.labels) {
                    const RECT strip = grid.label(int(cell));
                    std::string error;
                    if (!paintLabel(baseName(path),
                                    band + (strip.top - bandTop) * stride + strip.left * 3, stride,
                                    grid.cellWidth, grid.labelHeight, request.background, &error)) {
                        std::lock_guard<std::mutex> lock(labelMutex);
                        if (labelError.empty()) labelError = error;
                    }
                }
            }
        }
        bands.cellDone(row);
        job.progress.step();
    });
    // A picture whose header was sound but whose data is not leaves its
    // cell empty: the layout was fixed before anything was decoded.
    for (size_t cell = 0; cell < cells; ++cell) {
        if (failures[cell].empty()) continue;
        const int picture = job.pages.pictureAt(page, int(cell));
        --job.outcome.placed;
        ++job.outcome.skipped;
        ErrorReport("sheet", job.errors)
            .fileError(request.files[job.placed[size_t(picture)]].c_str(), "%s",
                       failures[cell].c_str());
    }
    if (!labelError.empty())
        ErrorReport("sheet", job.errors).fileError("labels", "%s", labelError.c_str());
    // A sheet of one page with nothing on it is not written: the sink is
    // left unfinished, so no file appears.
    if (painted == 0 && job.pages.pages == 1) {
        job.outcome.error = "no picture could be read";
        return false;
    }
    if (!bands.finish()) {
        job.outcome.error = sink.error();
        return false;
    }
    return true;
}

// Writes page `page` to its picture file.
bool writePage(const SheetJob &job, int page) {
    const SheetRequest &request = job.request;
    const SheetLayout grid = job.pages.layout(page);
    PageFileSink sink(pageFileName(request.output, page, job.pages.pages), request.outputFormat,
                      grid.width(), grid.height(), qualityFactorFor(request.quality));
    if (sink.status() != TK_SUCCESS) {
        job.outcome.error = sink.error();
        return false;
    }
    return buildPage(job, page, sink);
}

// The zoomable sheet's cells, each picture that was painted with its
// rectangle on the sheet.
std::vector<ZoomCell> zoomCells(const SheetJob &job, const SheetLayout &whole) {
    std::vector<ZoomCell> cells;
    for (size_t picture = 0; picture < job.placed.size(); ++picture) {
        if (!job.shown[picture]) continue;
        const size_t file = job.placed[picture];
        const CellHeader &header = job.headers[file];
        int width = 1, height = 1;
        fitInside(header.width, header.height, job.request.cellWidth, job.request.cellHeight,
                  &width, &height);
        const RECT place = centredIn(whole.cell(int(picture)), width, height);
        ZoomCell cell;
        cell.x = int(place.left);
        cell.y = int(place.top);
        cell.width = width;
        cell.height = height;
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

// The sheet as one zoomable pyramid and its page. The pyramid holds a strip
// of rows a level, so its width, not its height, bounds its memory.
bool writeZoom(const SheetJob &job, const SheetLayout &whole) {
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

}  // namespace

bool folderFiles(const std::string &folder, bool movies, std::vector<std::string> *files) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            mayBePicture(path, movies))
            names.push_back(path);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    files->insert(files->end(), names.begin(), names.end());
    return true;
}

SheetOutcome buildSheet(const SheetRequest &request, FILE *errors) {
    SheetOutcome outcome;
    const bool zoom = !request.zoom.empty();
    // The headers first: they fix the layout, so a sheet that cannot be
    // made is refused before any picture is decoded.
    std::vector<CellHeader> headers(request.files.size());
    onEveryCore(headers.size(), request.threads, [&](size_t i) {
        headers[i] = readCellHeader(request.files[i], request.movies, zoom);
    });
    std::vector<size_t> placed;
    for (size_t i = 0; i < headers.size(); ++i) {
        if (headers[i].leftOut) continue;
        if (headers[i].error.empty()) {
            placed.push_back(i);
        } else {
            ++outcome.skipped;
            ErrorReport("sheet", errors)
                .fileError(request.files[i].c_str(), "%s", headers[i].error.c_str());
        }
    }
    outcome.placed = int(placed.size());
    if (placed.empty()) {
        outcome.error = "no picture could be read";
        return outcome;
    }

    const SheetLayout whole = SheetLayout::make(
        int(placed.size()), request.cellWidth, request.cellHeight, request.columns, request.labels);
    std::vector<char> shown(placed.size(), 0);
    if (zoom) {
        // One page of every row, however large: the pyramid never holds it.
        SheetPages pages;
        SheetPages::make(whole, int(placed.size()), whole.rows, std::numeric_limits<int>::max(),
                         std::numeric_limits<uint64_t>::max(), &pages);
        outcome.width = whole.width();
        outcome.height = whole.height();
        outcome.pages = 1;
        ProgressBar progress(placed.size(), request.progress);
        const SheetJob job{request, pages, placed, headers, shown, progress, errors, outcome};
        outcome.written = writeZoom(job, whole);
        return outcome;
    }
    const int largestSide = largestSideFor(request.outputFormat);
    const char *formatName = tk_format_name(request.outputFormat);
    SheetPages pages;
    char reason[256];
    if (!SheetPages::make(whole, int(placed.size()), request.rowsPerPage, largestSide,
                          PictureLimits::maxPixels, &pages)) {
        std::snprintf(reason, sizeof(reason),
                      "a cell does not fit on a page: %s holds at most %d pixels a side",
                      formatName, largestSide);
        outcome.error = reason;
        return outcome;
    }
    // The first page is the largest: every other has as many rows and
    // columns or fewer.
    const SheetLayout first = pages.layout(0);
    outcome.width = first.width();
    outcome.height = first.height();
    outcome.pages = pages.pages;
    if (!PictureLimits::fits(outcome.width, outcome.height)) {
        std::snprintf(reason, sizeof(reason),
                      "a page of %d x %d is too large for memory (at most %llu pixels): "
                      "fewer rows a page (--rows), fewer --columns or a smaller --cell",
                      outcome.width, outcome.height,
                      static_cast<unsigned long long>(PictureLimits::maxPixels));
        outcome.error = reason;
        return outcome;
    }
    if (pages.cutByFormat || pages.cutByMemory) {
        auto counted = [](int count, const char *what) {
            return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
        };
        std::string shape = counted(pages.rowsPerPage, "row");
        if (pages.columnsPerPage < whole.columns)
            shape += " and " + counted(pages.columnsPerPage, "column");
        std::string why;
        if (pages.cutByFormat)
            why = std::string(formatName) + " holds at most " + std::to_string(largestSide) +
                  " pixels a side";
        if (pages.cutByMemory)
            why += std::string(why.empty() ? "" : "; ") +
                   "a page of more rows would be too large for memory";
        ErrorReport("sheet", errors)
            .fileError(request.output.c_str(), "%d pages of %s: %s", pages.pages, shape.c_str(),
                       why.c_str());
    }

    ProgressBar progress(placed.size(), request.progress);
    const SheetJob job{request, pages, placed, headers, shown, progress, errors, outcome};
    for (int page = 0; page < pages.pages; ++page)
        if (!writePage(job, page)) return outcome;
    outcome.written = true;
    return outcome;
}
