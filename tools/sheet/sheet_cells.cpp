#include "sheet_cells.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "dc_fill.h"
#include "extImage.h"
#include "picture_files.h"
#include "picture_paint.h"
#include "sheet_layout.h"
#include "sheet_movies.h"
#include "toolkit.h"

namespace {

// "YYYY:MM:DD HH:MM:SS" as Exif writes it, shown with dashes in the date.
std::string captureDate(const unsigned short *path) {
    unsigned char text[64] = {};
    if (toolkit().readFileComment(path, TK_COMMENT_CAPTURE_DATE, text, sizeof(text), nullptr) < 1)
        return std::string();
    std::string date(reinterpret_cast<const char *>(text));
    if (date.size() >= 10 && date[4] == ':' && date[7] == ':') date[4] = date[7] = '-';
    return date;
}

// A picture larger than its cell (one loaded whole: WBMP) is painted down
// to the cell's size in a device context of its own.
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

}  // namespace

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

CellHeader readMovieCell(const std::string &path, bool movies) {
    CellHeader out;
    out.movie = true;
    if (!movies) {
        out.leftOut = true;
        return out;
    }
    const MovieHeader movie = readMovieHeader(path);
    if (!movie.error.empty()) {
        out.error = movie.error;
        return out;
    }
    // Sound alone is no picture: it is passed over like a note beside
    // the photos.
    if (!movie.hasVideo) {
        out.leftOut = true;
        return out;
    }
    out.width = movie.width;
    out.height = movie.height;
    out.seconds = movie.seconds;
    out.date = movie.captureDate;
    return out;
}

CellHeader readPictureCell(unsigned short *path, bool withDetails) {
    CellHeader out;
    extImage probe;
    int bitsPerPixel = 0;
    if (probe.GetFileDemention(path, out.width, out.height, bitsPerPixel, nullptr) != 1 ||
        out.width <= 0 || out.height <= 0) {
        int w, h;
        const int status = probe.GetImageInfo(path, &w, &h);
        out.error = status == -1 ? "the file is missing" : tk_status_text(status);
        return out;
    }
    // A photo shown on its side fits its cell by the sides shown.
    shownSides(path, &out.width, &out.height);
    if (withDetails) out.date = captureDate(path);
    return out;
}

}  // namespace

CellHeader readCellHeader(const std::string &path, bool movies, bool withDetails) {
    WideString wide(path);
    if (!wide.ok()) {
        CellHeader out;
        out.error = "the name is not valid UTF-8";
        return out;
    }
    // Whether it is a movie, its size, shown sides, date and any reason of
    // failure are read from one source: the file is opened and its first
    // bytes read once (a movie is then read by the media library itself).
    const TkSource job(wide.get());
    CellHeader out = looksLikeMovie(path) ? readMovieCell(path, movies)
                                          : readPictureCell(wide.get(), withDetails);
    struct stat status;
    if (withDetails && out.error.empty() && stat(path.c_str(), &status) == 0)
        out.bytes = uint64_t(status.st_size);
    return out;
}

RECT placeInCell(const SheetLayout &grid, int cell, const CellHeader &header) {
    int width = 1, height = 1;
    fitInside(header.width, header.height, grid.cellWidth, grid.cellHeight, &width, &height);
    return centredIn(grid.cell(cell), width, height);
}

std::string paintCell(const std::string &path, const CellHeader &header, int width, int height,
                      COLORREF background, uint8_t *target, ptrdiff_t stride) {
    if (header.movie) {
        std::vector<uint8_t> frame;
        std::string error;
        if (!loadMoviePoster(path, width, height, &frame, &error)) return error;
        for (int y = 0; y < height; ++y)
            std::memcpy(target + y * stride, frame.data() + size_t(y) * size_t(width) * 3,
                        size_t(width) * 3);
        markMovie(target, stride, width, height, header.seconds);
        return std::string();
    }
    WideString wide(path);
    if (!wide.ok()) return "the name is not valid UTF-8";
    // The cell shows the photo as it was taken: every load of this job
    // turns it upright and brings its colours into sRGB. Cells load on
    // every core at once: a load that does not fit the memory budget beside
    // the others waits for them rather than failing.
    const TkSource job(wide.get(), TK_LOAD_AS_SHOWN | TK_LOAD_WAIT_FOR_MEMORY);
    auto image = std::make_unique<extImage>();
    // The toolkit's sized load is asked for the fitted size itself, both
    // sides: the proportions are rounded once, by the caller, and the
    // picture is reduced once, from what its decoder delivers to exactly the
    // cell's size. Pictures the toolkit does not read (WBMP) are loaded
    // whole and reduced below.
    int status = toolkit().loadFileSized(wide.get(), &image->bitmap, sizeof(image->bitmap), width,
                                         height, 0, kCellResize, TK_ORDER_BGR, nullptr, nullptr);
    if (status == TK_SUCCESS) {
        image->magicNumber = extImage::kLoadedMarker;
    } else {
        // The rows a file cut short left are no picture of the cell's.
        toolkit().freeBitmap(&image->bitmap);
        if (status == TK_ERR_FILE_FORMAT) status = image->loadFile(wide.get(), 0);
    }
    if (status != 1) return tk_status_text(status);
    if (image->GetWidth() > width || image->GetHeight() > height) {
        image = reduced(*image, width, height, background);
        if (!image) return "the picture could not be reduced to its cell";
    }
    if (!toSheetPixels(*image, background)) return "the picture could not be laid over the sheet";
    const struct_TK_Bitmap &picture = image->bitmap;
    const TkPixelAccess pixels(&picture);
    if (!pixels.data()) return "the picture's pixels could not be read";
    const int rows = std::min<int>(picture.Height, height);
    const size_t bytes = size_t(std::min<int>(picture.Width, width)) * 3;
    for (int y = 0; y < rows; ++y) {
        const int stored = picture.ViewPerspective == TK_BOTTOM_LEFT ? picture.Height - 1 - y : y;
        std::memcpy(target + y * stride, pixels.data() + size_t(stored) * picture.BytesPerLine,
                    bytes);
    }
    return std::string();
}
