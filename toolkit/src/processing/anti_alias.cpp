// Processing module: the anti-alias filter.
#include <algorithm>
#include <vector>

#include "processing/picture_passes.h"
#include "processing/processing_operations.h"

namespace tk {

namespace {

// antiAlias refuses values above kDiagonal, so kDiagonal has to stay the largest one.
enum Direction : uint32_t { kAll = 0, kHorizontal = 1, kVertical = 2, kDiagonal = 3 };
// Bounds the ring at 15 rows and the work for one pixel at 225 neighbours.
constexpr uint32_t kLargestSquare = 15;

// The rows of the picture around the one being filtered, with the gray level
// (8-bit) of each pixel, kept in a ring of `size` rows.
class RowRing {
public:
    // The buffers are sized from width_, which works because members are initialised in the order
    // of their declaration and width_ is declared before the vectors. Four channel values and one
    // gray level are kept per pixel.
    RowRing(const struct_TK_Bitmap *src, BitmapMemory *memory, int32_t size)
        : src_(src),
          memory_(memory),
          size_(size),
          width_(src->Width),
          pixels_(size_t(size) * size_t(width_) * 4),
          levels_(size_t(size) * size_t(width_)) {}

    // Makes rows up to y available (rows are asked for in order).
    void loadUpTo(int32_t y) {
        // Each new row overwrites the one `size` rows above it. With three rows, loading row 3 for
        // the filtering of row 2 replaces row 0, which is no longer needed. Past the last row
        // nothing is loaded.
        for (; loaded_ <= y && loaded_ < src_->Height; ++loaded_) {
            uint16_t *row = pixel(loaded_, 0);
            readRow16(src_, memory_, loaded_, row);
            uint8_t *level = &levels_[slot(loaded_) * size_t(width_)];
            for (int32_t x = 0; x < width_; ++x, row += 4)
                level[x] = uint8_t(luma16(row[2], row[1], row[0]) >> 8);
        }
    }
    // The row must be one of the last `size` rows loaded; an older one has been overwritten by a
    // newer row in the same slot.
    uint16_t *pixel(int32_t y, int32_t x) {
        return &pixels_[(slot(y) * size_t(width_) + size_t(x)) * 4];
    }
    uint8_t level(int32_t y, int32_t x) const {
        return levels_[slot(y) * size_t(width_) + size_t(x)];
    }

private:
    // y must not be negative, as the remainder would become a huge index; filterRows clamps its
    // rows to 0 first.
    size_t slot(int32_t y) const { return size_t(y % size_); }

    const struct_TK_Bitmap *src_;
    BitmapMemory *memory_;
    int32_t size_, width_;
    int32_t loaded_ = 0;
    std::vector<uint16_t> pixels_;
    std::vector<uint8_t> levels_;
};

struct Settings {
    uint32_t threshold;
    // A square of side 5 gives 2, so the rows y - 2 to y + 2 are looked at.
    int32_t half;  // of the square's side, without the centre
    uint32_t direction;
};

// The offsets are relative to the pixel being filtered. Offset 0, 0 passes in every direction, so
// the average always has at least the pixel itself.
bool inDirection(uint32_t direction, int32_t dx, int32_t dy) {
    switch (direction) {
        case kHorizontal:
            return dy == 0;
        case kVertical:
            return dx == 0;
        case kDiagonal:
            return dx == dy || dx == -dy;
        default:
            return true;
    }
}

// Reads from src through the ring and writes to out, so pixels already softened never feed into
// the averages of later ones.
void filterRows(const struct_TK_Bitmap *src, BitmapMemory *srcMemory, const struct_TK_Bitmap *out,
                BitmapMemory *outMemory, const Settings &settings) {
    const int32_t width = src->Width, height = src->Height, half = settings.half;
    RowRing ring(src, srcMemory, 2 * half + 1);
    std::vector<uint16_t> result(size_t(width) * 4);
    for (int32_t y = 0; y < height; ++y) {
        ring.loadUpTo(y + half);
        // At the edges the square shrinks to the part inside the picture: row 0 with half 1 looks
        // at rows 0 and 1.
        const int32_t y0 = std::max(y - half, 0), y1 = std::min(y + half, height - 1);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = std::max(x - half, 0), x1 = std::min(x + half, width - 1);
            uint16_t *target = &result[size_t(x) * 4];
            // Starts from the unchanged pixel. It stays so when the contrast is too high, and its
            // alpha stays in either case because only three channels are averaged.
            std::copy_n(ring.pixel(y, x), 4, target);
            uint8_t lowest = 255, highest = 0;
            for (int32_t v = y0; v <= y1; ++v)
                for (int32_t u = x0; u <= x1; ++u) {
                    lowest = std::min(lowest, ring.level(v, u));
                    highest = std::max(highest, ring.level(v, u));
                }
            // The contrast is taken over the whole square, even when only a row, column or
            // diagonal is averaged. With threshold 30, levels from 100 to 130 are softened and
            // levels from 100 to 131 are left alone.
            if (uint32_t(highest - lowest) > settings.threshold) continue;
            uint64_t sums[3] = {0, 0, 0}, count = 0;
            for (int32_t v = y0; v <= y1; ++v)
                for (int32_t u = x0; u <= x1; ++u) {
                    if (!inDirection(settings.direction, u - x, v - y)) continue;
                    const uint16_t *p = ring.pixel(v, u);
                    for (int c = 0; c < 3; ++c) sums[c] += p[c];
                    ++count;
                }
            // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
            for (int c = 0; c < 3; ++c) target[c] = uint16_t((sums[c] + count / 2) / count);
        }
        writeRow16(out, outMemory, y, result.data());
    }
}

}  // namespace

// An even size is refused because such a square has no centre pixel. The settings can be captured
// by reference because filterPicture runs the filter before it returns.
int antiAlias(struct_TK_Bitmap *bitmap, uint32_t threshold, uint32_t size, uint32_t direction) {
    if (threshold > 255 || size < 3 || size > kLargestSquare || size % 2 == 0 ||
        direction > kDiagonal)
        return TK_ERR_INVALID_PARAM;
    const Settings settings{threshold, int32_t(size / 2), direction};
    return filterPicture(bitmap, [&settings](const struct_TK_Bitmap *src, BitmapMemory *srcMemory,
                                             const struct_TK_Bitmap *out, BitmapMemory *outMemory) {
        filterRows(src, srcMemory, out, outMemory, settings);
    });
}

}  // namespace tk
