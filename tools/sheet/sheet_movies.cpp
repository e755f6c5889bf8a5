#include "sheet_movies.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <semaphore>
#include <thread>

#include "CGraph.h"
#include "extImage.h"
#include "movie_facts.h"
#include "movie_frame.h"
#include "picture_limits.h"
#include "sheet_cells.h"
#include "sheet_labels.h"
#include "toolkit.h"

namespace {

uint32_t bigEndian32(const uint8_t *bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// Major brands of ISO base media files that hold still pictures (HEIF,
// AVIF, their image sequences, raw photos): photos, not movies.
bool isPictureBrand(const uint8_t *brand) {
    static constexpr const char *kPictureBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx",
                                                     "hevm", "hevs", "mif1", "mif2", "msf1", "avif",
                                                     "avis", "avio", "jpeg", "jpgs", "crx "};
    for (const char *picture : kPictureBrands)
        if (std::memcmp(brand, picture, 4) == 0) return true;
    return false;
}

}  // namespace

bool looksLikeMovie(const std::string &path) {
    // The media library reads movies from files it can seek in; a pipe's
    // bytes, once read here, would be gone for the picture it may hold.
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    WideString wide(path);
    if (!wide.ok()) return false;
    TkFileReader reader(wide.get());
    if (reader.status() != TK_SUCCESS || reader.require(12) != TK_SUCCESS) return false;
    const uint8_t *bytes = reader.data();
    const size_t size = reader.size();
    // Matroska and WebM start with an EBML header element.
    static constexpr uint8_t kEbml[] = {0x1A, 0x45, 0xDF, 0xA3};
    if (size >= 4 && std::memcmp(bytes, kEbml, 4) == 0) return true;
    // An ISO base media file starts with its file-type box: its size (0: to
    // the end, 1: a 64-bit size follows, else at least the type and the
    // major brand), "ftyp" and the major brand.
    if (size < 12 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
    const uint32_t boxSize = bigEndian32(bytes);
    if (boxSize != 0 && boxSize != 1 && boxSize < 12) return false;
    return !isPictureBrand(bytes + 8);
}

MovieHeader readMovieHeader(const std::string &path) {
    MovieHeader out;
    MovieFacts facts;
    const long result = movigraph_read_facts(path.c_str(), &facts);
    if (result != MG_OK) {
        out.error = movigraph_result_text(result);
        return out;
    }
    out.hasVideo = facts.hasVideo;
    out.width = facts.shownWidth;
    out.height = facts.shownHeight;
    out.seconds = facts.durationMs > 0 ? double(facts.durationMs) / 1000.0 : 0.0;
    out.captureDate = facts.creationTime;
    if (out.hasVideo && !PictureLimits::fits(out.width, out.height))
        out.error = "the movie's frames are larger than the library allows";
    return out;
}

namespace {

// A movie's first frame costs its decoder and the frame at full size: some
// 70 MB for a 4K clip, most of it in the media library's own buffers, which
// the memory budget does not see. A quarter of the cores (at least two)
// take poster frames at once: sixteen 4K clips on 15 cores peak at 480 MB
// in 0.96 s this way, against 1.15 GB in 0.48 s with a clip on every core.
// Photos go on loading on the other workers meanwhile.
std::counting_semaphore<64> &posterTurns() {
    static std::counting_semaphore<64> turns(
        std::clamp<std::ptrdiff_t>(std::thread::hardware_concurrency() / 4, 2, 64));
    return turns;
}

// Holds one of the turns while it lives.
class PosterTurn {
public:
    PosterTurn() { posterTurns().acquire(); }
    ~PosterTurn() { posterTurns().release(); }
    PosterTurn(const PosterTurn &) = delete;
    PosterTurn &operator=(const PosterTurn &) = delete;
};

// The poster frame itself, at the cell's size; loadMoviePoster takes its
// turn around it.
bool posterFrame(const std::string &path, int width, int height, std::vector<uint8_t> *bgr,
                 std::string *error) {
    if (width <= 0 || height <= 0 || !PictureLimits::fits(width, height)) {
        *error = "the cell's size is not that of a picture";
        return false;
    }
    WideString wide(path);
    if (!wide.ok()) {
        *error = "the name is not valid UTF-8";
        return false;
    }
    extImage frame;
    // Cells load on every core at once: a frame that does not fit the
    // memory budget beside the others waits for them, as a photo's load does.
    const MovieFramesWaitForMemory waits;
    const std::string why = movieFirstFrame(wide.get(), frame);
    if (!why.empty()) {
        *error = "no poster frame: " + why;
        return false;
    }
    if (frame.GetBpp() != 24 && !frame.IncreaseBpp(24)) {
        *error = "the frame cannot be made 24-bit";
        return false;
    }
    if (frame.GetWidth() != width || frame.GetHeight() != height) {
        const int resized = toolkit().resizeBitmap(&frame.bitmap, width, height, kCellResize);
        if (resized != TK_SUCCESS) {
            *error = tk_status_text(resized);
            return false;
        }
    }
    const struct_TK_Bitmap &stored = frame.bitmap;
    const TkPixelAccess access(&frame.bitmap);
    const size_t rowBytes = size_t(width) * 3;
    if (!access.data() || stored.Width != width || stored.Height != height ||
        stored.BitsPerPixel != 24 || size_t(stored.BytesPerLine) < rowBytes ||
        access.size() < size_t(stored.BytesPerLine) * size_t(height)) {
        *error = "the frame's pixels cannot be read";
        return false;
    }
    bgr->resize(rowBytes * size_t(height));
    for (int y = 0; y < height; ++y) {
        const int storedRow = stored.ViewPerspective == TK_TOP_LEFT ? y : height - 1 - y;
        const uint8_t *from = access.data() + size_t(storedRow) * size_t(stored.BytesPerLine);
        uint8_t *to = bgr->data() + size_t(y) * rowBytes;
        if (stored.Order == TK_ORDER_BGR) {
            std::memcpy(to, from, rowBytes);
        } else {
            for (int x = 0; x < width; ++x) {
                to[x * 3] = from[x * 3 + 2];
                to[x * 3 + 1] = from[x * 3 + 1];
                to[x * 3 + 2] = from[x * 3];
            }
        }
    }
    return true;
}

}  // namespace

bool loadMoviePoster(const std::string &path, int width, int height, std::vector<uint8_t> *bgr,
                     std::string *error) {
    bool made;
    {
        const PosterTurn turn;
        made = posterFrame(path, width, height, bgr, error);
    }
    // The decoder's buffers are freed in the heap of the thread that took
    // the frame, which keeps them for its next allocations; given back now,
    // the cores that took clips in turn do not each hold a clip's worth.
    malloc_trim(0);
    return made;
}

int movieMarkHeight(int height) { return std::clamp(height / 8, std::min(12, height), height); }

std::string movieDurationText(double seconds) {
    const long long whole = std::isfinite(seconds) && seconds > 0 ? (long long)seconds : 0;
    const long long hours = whole / 3600, minutes = whole / 60 % 60, rest = whole % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof(text), "%lld:%02lld:%02lld", hours, minutes, rest);
    else
        std::snprintf(text, sizeof(text), "%lld:%02lld", minutes, rest);
    return text;
}

void markMovie(uint8_t *bgr, ptrdiff_t stride, int width, int height, double seconds) {
    if (!bgr || width <= 0 || height <= 0) return;
    const int strip = movieMarkHeight(height);
    const int top = height - strip;
    // A translucent dark strip: the frame shows through at two fifths.
    for (int y = top; y < height; ++y) {
        uint8_t *row = bgr + ptrdiff_t(y) * stride;
        for (int x = 0; x < width * 3; ++x) row[x] = uint8_t(row[x] * 2 / 5);
    }
    // A white play triangle at the left, pointing right.
    const int side = std::max(3, strip * 3 / 5);
    const int left = std::max(1, strip / 4);
    const int triangleTop = top + (strip - side) / 2;
    const int depth = side * 7 / 8;
    for (int r = 0; r < side && triangleTop + r < height; ++r) {
        const double fromMiddle = std::fabs(2.0 * r - (side - 1)) / side;  // 0 mid, ~1 at tips
        const int extent = int(std::lround(depth * (1.0 - fromMiddle)));
        uint8_t *row = bgr + ptrdiff_t(triangleTop + r) * stride;
        for (int x = left; x < std::min(width, left + extent); ++x)
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = 255;
    }
    // The running time at the right, drawn by the label module into a box
    // of its own; without the module the strip and triangle mark the cell.
    const std::string text = movieDurationText(seconds);
    const int glyphWidth = std::max(4, strip * 2 / 3 * 5 / 8);
    const int boxLeftmost = left + depth + 2;
    const int boxWidth = std::min(width - boxLeftmost, int(text.size()) * glyphWidth + 6);
    if (boxWidth < glyphWidth * 3) return;
    const int boxLeft = width - boxWidth;
    std::vector<uint8_t> box(size_t(boxWidth) * size_t(strip) * 4);
    for (int y = 0; y < strip; ++y)
        for (int x = 0; x < boxWidth; ++x) {
            const uint8_t *from = bgr + ptrdiff_t(top + y) * stride + (boxLeft + x) * 3;
            uint8_t *to = box.data() + (size_t(y) * size_t(boxWidth) + size_t(x)) * 4;
            to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
        }
    std::string reason;
    if (!drawLabel(text, box.data(), boxWidth * 4, boxWidth, strip, 0xFFFFFF, &reason)) return;
    for (int y = 0; y < strip; ++y)
        for (int x = 0; x < boxWidth; ++x) {
            const uint8_t *from = box.data() + (size_t(y) * size_t(boxWidth) + size_t(x)) * 4;
            uint8_t *to = bgr + ptrdiff_t(top + y) * stride + (boxLeft + x) * 3;
            to[0] = from[0], to[1] = from[1], to[2] = from[2];
        }
}
