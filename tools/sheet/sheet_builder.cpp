#include "sheet_builder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "cli_output.h"
#include "dc_fill.h"
#include "extImage.h"
#include "picture_files.h"
#include "picture_formats.h"
#include "picture_limits.h"
#include "picture_paint.h"
#include "picture_quality.h"
#include "sheet_labels.h"
#include "sheet_layout.h"
#include "sheet_pages.h"
#include "toolkit.h"

namespace {

// The toolkit's resize mode of the cell's load: bicubic, widened by the
// shrink. What is left after the decoder's own reduction is a reduction by
// less than two, where an area average would blur the cell.
constexpr uint32_t kCellResize = 4;

// One file's outcome: a picture no larger than its cell, or why not.
struct Loaded {
    std::unique_ptr<extImage> image;
    int width = 0, height = 0;  // the size it is painted at
    std::string error;
};

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A picture larger than its cell (one loaded whole: WBMP) is
// painted down to the cell's size at once, in a device context of its own,
// so that only small pictures wait for the sheet.
std::unique_ptr<extImage> reduced(extImage &image, int width, int height, COLORREF background) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    std::unique_ptr<extImage> small;
    if (dc && bitmap) {
        HGDIOBJ previous = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        fillRect(dc, all, background);
        // Laid over the background at its own size, then reduced: soft
        // edges are mixed with the sheet before they are averaged.
        paintOverBackground(image, dc, all, background);
        SelectObject(dc, previous);
        small = std::make_unique<extImage>();
        if (!small->CreateFromHBITMAP(bitmap, nullptr)) small.reset();
    }
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return small;
}

// A file's header as the layout needs it: the sides it is shown with, or
// why it cannot be placed.
struct Header {
    int width = 0, height = 0;
    std::string error;
};

Header readHeader(const std::string &path) {
    Header out;
    WideString wide(path);
    if (!wide.ok()) {
        out.error = "the name is not valid UTF-8";
        return out;
    }
    // The size, the shown sides and any reason of failure are read from one
    // source: the file is opened and its header read once.
    const TkSource job(wide.get());
    extImage probe;
    int bitsPerPixel = 0, format = 0;
    if (probe.GetFileDemention(wide.get(), out.width, out.height, bitsPerPixel, &format) != 1 ||
        out.width <= 0 || out.height <= 0) {
        int w, h;
        const int status = probe.GetImageInfo(wide.get(), &w, &h);
        out.error = status == -1 ? "the file is missing" : tk_status_text(status);
        return out;
    }
    // A photo shown on its side fits its cell by the sides shown.
    shownSides(wide.get(), &out.width, &out.height);
    return out;
}

Loaded loadForCell(const std::string &path, const Header &header, int cellWidth, int cellHeight,
                   COLORREF background) {
    Loaded out;
    WideString wide(path);
    // The cell shows the photo as it was taken: every load of this job
    // turns it upright and brings its colours into sRGB. Cells load on
    // every core at once: a load that does not fit the memory budget beside
    // the others waits for them rather than failing.
    const TkSource job(wide.get(), TK_LOAD_AS_SHOWN | TK_LOAD_WAIT_FOR_MEMORY);
    auto image = std::make_unique<extImage>();
    const int width = header.width, height = header.height;
    fitInside(width, height, cellWidth, cellHeight, &out.width, &out.height);
    // The toolkit's sized load is asked for the fitted size itself, both
    // sides: the proportions are rounded once, here, and the picture is
    // reduced once, from what its decoder delivers to exactly the cell's
    // size. Pictures the toolkit does not read (WBMP) are loaded whole and
    // reduced below.
    int status =
        toolkit().loadFileSized(wide.get(), &image->bitmap, sizeof(image->bitmap), out.width,
                                out.height, 0, kCellResize, TK_ORDER_BGR, nullptr, nullptr);
    if (status == TK_SUCCESS) {
        image->magicNumber = extImage::kLoadedMarker;
    } else {
        // The rows a file cut short left are no picture of the cell's.
        toolkit().freeBitmap(&image->bitmap);
        if (status == TK_ERR_FILE_FORMAT) status = image->loadFile(wide.get(), 0);
    }
    if (status != 1) {
        out.error = tk_status_text(status);
        return out;
    }
    if (image->GetWidth() > out.width || image->GetHeight() > out.height) {
        image = reduced(*image, out.width, out.height, background);
        if (!image) {
            out.error = "the picture could not be reduced to its cell";
            return out;
        }
    }
    out.image = std::move(image);
    return out;
}

// Runs `work(i)` for every i below `count` on `threads` threads (0: one per
// core), each taking the next i as it is free.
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

// Labels the cells of one page: `names[cell]` under each cell that holds a
// picture, nothing under the others (empty names).
void drawLabels(HDC dc, const SheetLayout &layout, const std::vector<std::string> &names,
                COLORREF background, std::string *error) {
    const int width = layout.cellWidth, height = layout.labelHeight;
    std::vector<uint32_t> box(size_t(width) * size_t(height));
    const uint32_t fill = pixelOf(background);
    // Light text on dark sheets, dark text on light ones.
    const unsigned luma =
        (GetRValue(background) * 3 + GetGValue(background) * 6 + GetBValue(background)) / 10;
    const uint32_t ink = luma < 128 ? 0xE8E8E8 : 0x202020;
    BITMAPINFO info = dibHeader(width, height);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) continue;
        std::fill(box.begin(), box.end(), fill);
        if (!drawLabel(names[i], reinterpret_cast<uint8_t *>(box.data()), width * 4, width, height,
                       ink, error))
            return;
        const RECT strip = layout.label(int(i));
        StretchDIBits(dc, strip.left, strip.top, width, height, 0, 0, width, height, box.data(),
                      &info, DIB_RGB_COLORS, SRCCOPY);
    }
}

// True unless the file is plainly no picture: its first bytes are no format's
// the toolkit reads, and the image object does not read it itself either
// (WBMP, which has no signature of its own). A file that cannot be read is
// kept, so that its load says why.
bool mayBePicture(const std::string &path) {
    WideString wide(path);
    if (!wide.ok()) return true;
    if (tk_format_of_file(wide.get()) != 0) return true;
    extImage probe;
    int width = 0, height = 0, bitsPerPixel = 0;
    return probe.GetFileDemention(wide.get(), width, height, bitsPerPixel, nullptr) == 1;
}

// Saves the page's bitmap to `path`: at the sheet's own depth, or 8 bits
// where the format holds no more (GIF). The reason when it cannot.
std::string savePage(HBITMAP page, const std::string &path, const SheetRequest &request) {
    extImage out;
    WideString outputPath(path);
    if (!outputPath.ok()) return "the output name is not valid UTF-8";
    if (!out.CreateFromHBITMAP(page, nullptr))
        return "the sheet could not be taken from its device context";
    const int32_t factor = qualityFactorFor(request.quality);
    int saved =
        toolkit().saveFile(outputPath.get(), &out.bitmap, request.outputFormat, 0, factor, nullptr);
    if (saved == TK_ERR_BPP)
        saved = toolkit().saveFile(outputPath.get(), &out.bitmap, request.outputFormat, 8, factor,
                                   nullptr);
    return saved == TK_SUCCESS ? std::string() : tk_status_text(saved);
}

// What the pages of one sheet share while they are built one after another.
struct SheetJob {
    const SheetRequest &request;
    const SheetPages &pages;
    const std::vector<size_t> &placed;  // the file of each picture on the sheet
    const std::vector<Header> &headers;
    ProgressBar &progress;
    FILE *errors;
    SheetOutcome &outcome;
};

// Builds page `page` and writes it: its canvas is made first, then only its
// own pictures are decoded, painted and let go, so memory follows one page.
// False (with the outcome's error) when the page cannot be made or written.
bool writePage(const SheetJob &job, int page) {
    const SheetRequest &request = job.request;
    const SheetLayout grid = job.pages.layout(page);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, grid.width(), grid.height());
    ReleaseDC(nullptr, screen);
    if (!dc || !canvas) {
        if (canvas) DeleteObject(canvas);
        if (dc) DeleteDC(dc);
        job.outcome.error = "the sheet is too large for memory";
        return false;
    }
    HGDIOBJ previous = SelectObject(dc, canvas);
    fillRect(dc, RECT{0, 0, grid.width(), grid.height()}, request.background);

    const size_t cells = size_t(grid.columns) * size_t(grid.rows);
    std::vector<Loaded> loaded(cells);
    onEveryCore(cells, request.threads, [&](size_t cell) {
        const int picture = job.pages.pictureAt(page, int(cell));
        if (picture < 0) return;
        const size_t file = job.placed[size_t(picture)];
        loaded[cell] = loadForCell(request.files[file], job.headers[file], request.cellWidth,
                                   request.cellHeight, request.background);
        job.progress.step();
    });
    // A picture whose header was sound but whose data is not leaves its
    // cell empty: the layout was fixed before anything was decoded.
    std::vector<std::string> names(cells);
    int painted = 0;
    for (size_t cell = 0; cell < cells; ++cell) {
        const int picture = job.pages.pictureAt(page, int(cell));
        if (picture < 0) continue;
        const std::string &file = request.files[job.placed[size_t(picture)]];
        Loaded &entry = loaded[cell];
        if (!entry.image) {
            --job.outcome.placed;
            ++job.outcome.skipped;
            ErrorReport("sheet", job.errors).fileError(file.c_str(), "%s", entry.error.c_str());
            continue;
        }
        const RECT target = centredIn(grid.cell(int(cell)), entry.width, entry.height);
        paintOverBackground(*entry.image, dc, target, request.background);
        entry.image.reset();
        names[cell] = baseName(file);
        ++painted;
    }
    if (request.labels) {
        std::string labelError;
        drawLabels(dc, grid, names, request.background, &labelError);
        if (!labelError.empty())
            ErrorReport("sheet", job.errors).fileError("labels", "%s", labelError.c_str());
    }
    SelectObject(dc, previous);

    // A sheet of one page with nothing on it is not written.
    if (painted == 0 && job.pages.pages == 1)
        job.outcome.error = "no picture could be read";
    else
        job.outcome.error =
            savePage(canvas, pageFileName(request.output, page, job.pages.pages), request);
    DeleteObject(canvas);
    DeleteDC(dc);
    return job.outcome.error.empty();
}

}  // namespace

bool folderFiles(const std::string &folder, std::vector<std::string> *files) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat status;
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && mayBePicture(path))
            names.push_back(path);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    files->insert(files->end(), names.begin(), names.end());
    return true;
}

SheetOutcome buildSheet(const SheetRequest &request, FILE *errors) {
    SheetOutcome outcome;
    // The headers first: they fix the layout, so a sheet that cannot be
    // made is refused before any picture is decoded.
    std::vector<Header> headers(request.files.size());
    onEveryCore(headers.size(), request.threads,
                [&](size_t i) { headers[i] = readHeader(request.files[i]); });
    std::vector<size_t> placed;
    for (size_t i = 0; i < headers.size(); ++i) {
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
    const SheetJob job{request, pages, placed, headers, progress, errors, outcome};
    for (int page = 0; page < pages.pages; ++page)
        if (!writePage(job, page)) return outcome;
    outcome.written = true;
    return outcome;
}
