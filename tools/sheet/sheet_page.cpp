#include "sheet_page.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "dc_fill.h"
#include "sheet_bands.h"
#include "sheet_labels.h"
#include "sheet_layout.h"

namespace {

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

// The most the bands of a page may hold together: with cells of a few
// thousand pixels a band is hundreds of megabytes, and fewer bands then
// only make the workers of the next row wait for the sink.
constexpr uint64_t kBandsLimit = uint64_t(512) << 20;

// Bands of rows waiting for the sink, beside those the workers paint: with
// one band a row of cells, the workers (taking cells in order) paint at most
// threads / columns + 1 rows at once. At least one, within kBandsLimit.
int bandSlots(unsigned threads, int columns, uint64_t bandBytes) {
    const int wanted = int((threads + unsigned(columns) - 1) / unsigned(columns)) + 2;
    const uint64_t fit = kBandsLimit / std::max<uint64_t>(bandBytes, 1);
    return int(std::clamp<uint64_t>(fit, 1, uint64_t(wanted)));
}

}  // namespace

unsigned sheetThreads(const SheetRequest &request) {
    return request.threads ? request.threads : std::max(1u, std::thread::hardware_concurrency());
}

// Builds page `page` into `sink`: its own pictures are decoded on every
// core, each straight into its cell in a band of the page, and each band is
// handed to the sink as soon as its cells are painted, so memory follows a
// few bands. False (with the outcome's error) when the page cannot be made
// or written.
bool buildPage(const SheetJob &job, int page, RowSink &sink) {
    const SheetRequest &request = job.request;
    const SheetLayout grid = job.pages.layout(page);
    const int pitch = grid.cellHeight + grid.labelHeight + grid.gap;
    const size_t cells = size_t(grid.columns) * size_t(grid.rows);
    std::vector<int> waiting(size_t(grid.rows), 0);
    for (size_t cell = 0; cell < cells; ++cell)
        if (job.pages.pictureAt(page, int(cell)) >= 0) ++waiting[cell / size_t(grid.columns)];

    const unsigned threads = sheetThreads(request);
    SheetBands bands(grid.width(), pitch, std::move(waiting), grid.gap,
                     bandSlots(threads, grid.columns, uint64_t(grid.width()) * 3 * uint64_t(pitch)),
                     request.background, sink);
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
            const RECT place = placeInCell(grid, int(cell), header);
            const int width = int(place.right - place.left);
            const int height = int(place.bottom - place.top);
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
