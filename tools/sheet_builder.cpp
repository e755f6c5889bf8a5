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
#include "picture_paint.h"
#include "picture_quality.h"
#include "sheet_labels.h"
#include "sheet_layout.h"
#include "toolkit.h"

namespace {

constexpr uint32_t kResampleMode = 0x200;
constexpr uint32_t kResampleMask = 0x600;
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

Loaded loadForCell(const std::string &path, int cellWidth, int cellHeight, COLORREF background) {
    Loaded out;
    WideString wide(path);
    if (!wide.ok()) {
        out.error = "the name is not valid UTF-8";
        return out;
    }
    // The cell shows the photo as it was taken: every load of this job
    // turns it upright and brings its colours into sRGB.
    const TkSource job(wide.get(), TK_LOAD_AS_SHOWN);
    auto image = std::make_unique<extImage>();
    int width = 0, height = 0, bitsPerPixel = 0, format = 0;
    if (image->GetFileDemention(wide.get(), width, height, bitsPerPixel, &format) != 1 ||
        width <= 0 || height <= 0) {
        int w, h;
        const int status = image->GetImageInfo(wide.get(), &w, &h);
        out.error = status == -1 ? "the file is missing" : tk_status_text(status);
        return out;
    }
    // A photo shown on its side fits its cell by the sides shown.
    shownSides(wide.get(), &width, &height);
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

// Loads every file on `threads` threads, one image object per thread at a
// time; the results keep the files' order.
std::vector<Loaded> loadAll(const SheetRequest &request) {
    std::vector<Loaded> results(request.files.size());
    unsigned threads = request.threads ? request.threads : std::thread::hardware_concurrency();
    threads = std::clamp<unsigned>(threads, 1, unsigned(std::max<size_t>(results.size(), 1)));
    ProgressBar progress(results.size(), request.progress);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < results.size();) {
            results[i] = loadForCell(request.files[i], request.cellWidth, request.cellHeight,
                                     request.background);
            progress.step();
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread &thread : pool) thread.join();
    return results;
}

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
    // Every picture larger than 100 x 100 is painted in resample mode. The
    // mode word is shared by the whole process: set once here, every paint
    // finds it set and puts back the same word, whichever thread paints.
    toolkit().setDisplayMode(kResampleMask, kResampleMode);

    std::vector<Loaded> loaded = loadAll(request);
    std::vector<size_t> placed;
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i].image) {
            placed.push_back(i);
        } else {
            ++outcome.skipped;
            ErrorReport("sheet", errors)
                .fileError(request.files[i].c_str(), "%s", loaded[i].error.c_str());
        }
    }
    outcome.placed = int(placed.size());
    if (placed.empty()) {
        outcome.error = "no picture could be read";
        return outcome;
    }

    const SheetLayout layout = SheetLayout::make(
        int(placed.size()), request.cellWidth, request.cellHeight, request.columns, request.labels);
    outcome.width = layout.width();
    outcome.height = layout.height();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP sheet = CreateCompatibleBitmap(screen, outcome.width, outcome.height);
    ReleaseDC(nullptr, screen);
    if (!dc || !sheet) {
        if (sheet) DeleteObject(sheet);
        if (dc) DeleteDC(dc);
        outcome.error = "the sheet is too large for memory";
        return outcome;
    }
    HGDIOBJ previous = SelectObject(dc, sheet);
    fillRect(dc, RECT{0, 0, outcome.width, outcome.height}, request.background);

    for (size_t cell = 0; cell < placed.size(); ++cell) {
        Loaded &picture = loaded[placed[cell]];
        RECT target = centredIn(layout.cell(int(cell)), picture.width, picture.height);
        paintOverBackground(*picture.image, dc, target, request.background);
        picture.image.reset();
    }
    if (request.labels) {
        std::vector<std::string> names;
        for (size_t index : placed) names.push_back(baseName(request.files[index]));
        std::string labelError;
        drawLabels(dc, layout, names, request.background, &labelError);
        if (!labelError.empty())
            ErrorReport("sheet", errors).fileError("labels", "%s", labelError.c_str());
    }
    SelectObject(dc, previous);

    extImage out;
    WideString outputPath(request.output);
    if (!outputPath.ok()) {
        outcome.error = "the output name is not valid UTF-8";
    } else if (!out.CreateFromHBITMAP(sheet, nullptr)) {
        outcome.error = "the sheet could not be taken from its device context";
    } else {
        // The sheet's own depth, or 8 bits where the format holds no more (GIF).
        const int32_t factor = qualityFactorFor(request.quality);
        int saved = toolkit().saveFile(outputPath.get(), &out.bitmap, request.outputFormat, 0,
                                       factor, nullptr);
        if (saved == TK_ERR_BPP)
            saved = toolkit().saveFile(outputPath.get(), &out.bitmap, request.outputFormat, 8,
                                       factor, nullptr);
        if (saved == TK_SUCCESS)
            outcome.written = true;
        else
            outcome.error = tk_status_text(saved);
    }
    DeleteObject(sheet);
    DeleteDC(dc);
    return outcome;
}
