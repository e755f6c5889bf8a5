/*
 * Turns a list of files into the pages of a contact sheet, and lists a folder's candidates for
 * such a list. Headers are read in parallel first, the usable ones are numbered into cells, and
 * the cells are divided into pages. The pages are then written one after another, or the whole
 * sheet goes to the zoom writer as a single page. Both ways share one job, through which a failing
 * step leaves its reason in the outcome that is returned.
 */
#include "sheet_builder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "cli_output.h"
#include "extImage.h"
#include "page_file_sink.h"
#include "picture_formats.h"
#include "picture_limits.h"
#include "picture_quality.h"
#include "sheet_cells.h"
#include "sheet_layout.h"
#include "sheet_movies.h"
#include "sheet_page.h"
#include "sheet_pages.h"
#include "sheet_zoom.h"
#include "toolkit.h"

namespace {

// True unless the file is plainly no picture: its first bytes are no format's
// the toolkit reads, and the image object does not read it itself either
// (WBMP, which has no signature of its own). A file that cannot be read is
// kept, so that its load says why.
bool mayBePicture(const std::string &path, bool movies) {
    WideString wide(path);
    // A name that cannot be converted stays in the list, so that the header read reports it rather
    // than the file vanishing silently.
    if (!wide.ok()) return true;
    if (tk_format_of_file(wide.get()) != 0) return true;
    if (movies && looksLikeMovie(path)) return true;
    extImage probe;
    int width = 0, height = 0, bitsPerPixel = 0;
    return probe.GetFileDemention(wide.get(), width, height, bitsPerPixel, nullptr) == 1;
}

// Writes page `page` to its picture file.
bool writePage(const SheetJob &job, int page) {
    const SheetRequest &request = job.request;
    const SheetLayout grid = job.pages.layout(page);
    // The size comes from this page's own layout, since a later page can have fewer rows than the
    // first.
    PageFileSink sink(pageFileName(request.output, page, job.pages.pages), request.outputFormat,
                      grid.width(), grid.height(), qualityFactorFor(request.quality));
    // Asked before buildPage, so an output that cannot be opened stops the page before its cells
    // are worked on.
    if (sink.status() != TK_SUCCESS) {
        job.outcome.error = sink.error();
        return false;
    }
    return buildPage(job, page, sink);
}

}  // namespace

bool folderFiles(const std::string &folder, bool movies, std::vector<std::string> *files) {
    DIR *dir = opendir(folder.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        // Besides hidden files this passes over the folder's own "." and ".." entries.
        if (entry->d_name[0] == '.') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat status;
        // stat follows links, so a link to a picture counts as one, while a broken link is
        // dropped. The type is tested first, so that pipes and devices are not opened by the
        // probe.
        if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
            mayBePicture(path, movies))
            names.push_back(path);
    }
    closedir(dir);
    // Sorted apart from what the caller already holds, then appended, so several folders keep the
    // order they were given in. The order is by bytes: "B.jpg" comes before "a.jpg", and "10.jpg"
    // before "9.jpg".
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
    // The vector has its full size beforehand and a call writes just its own element, so the
    // threads need no lock. Errors are reported in the loop below, in file order.
    onEveryCore(headers.size(), request.threads, [&](size_t i) {
        headers[i] = readCellHeader(request.files[i], request.movies, zoom);
    });
    // Maps a cell's number to its file's index: if file 1 of files 0 to 3 fails, placed is {0, 2,
    // 3} and cell 1 shows file 2.
    std::vector<size_t> placed;
    for (size_t i = 0; i < headers.size(); ++i) {
        // Left out on purpose, such as sound without video: neither named as an error nor counted
        // as skipped.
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
        // With every row allowed on a page and both limits at their types' maximum, nothing is
        // left to cut the sheet by.
        SheetPages::make(whole, int(placed.size()), whole.rows, std::numeric_limits<int>::max(),
                         std::numeric_limits<uint64_t>::max(), &pages);
        outcome.width = whole.width();
        outcome.height = whole.height();
        outcome.pages = 1;
        ProgressBar progress(placed.size(), request.progress);
        const SheetJob job{request, pages, placed, headers, shown, progress, errors, outcome};
        outcome.written = writeZoomSheet(job, whole);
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
    // Rows asked for explicitly are not reduced to fit memory, so the first page's size still has
    // to be checked here, before its file is created.
    if (!PictureLimits::fits(outcome.width, outcome.height)) {
        std::snprintf(reason, sizeof(reason),
                      "a page of %d x %d is too large for memory (at most %llu pixels): "
                      "fewer rows a page (--rows), fewer --columns or a smaller --cell",
                      outcome.width, outcome.height,
                      static_cast<unsigned long long>(PictureLimits::maxPixels));
        outcome.error = reason;
        return outcome;
    }
    // A note, not a failure: the user learns why there are several pages, and the build goes on.
    if (pages.cutByFormat || pages.cutByMemory) {
        auto counted = [](int count, const char *what) {
            return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
        };
        std::string shape = counted(pages.rowsPerPage, "row");
        // Columns are named just when the width was split too, as in "1 row and 40 columns".
        if (pages.columnsPerPage < whole.columns)
            shape += " and " + counted(pages.columnsPerPage, "column");
        std::string why;
        if (pages.cutByFormat)
            why = std::string(formatName) + " holds at most " + std::to_string(largestSide) +
                  " pixels a side";
        // Both limits can apply at once; the reasons are then joined by a semicolon.
        if (pages.cutByMemory)
            why += std::string(why.empty() ? "" : "; ") +
                   "a page of more rows would be too large for memory";
        ErrorReport("sheet", errors)
            .fileError(request.output.c_str(), "%d pages of %s: %s", pages.pages, shape.c_str(),
                       why.c_str());
    }

    ProgressBar progress(placed.size(), request.progress);
    const SheetJob job{request, pages, placed, headers, shown, progress, errors, outcome};
    // The first page that fails ends the run with written still false; nothing here removes the
    // pages finished before it.
    for (int page = 0; page < pages.pages; ++page)
        if (!writePage(job, page)) return outcome;
    outcome.written = true;
    return outcome;
}
