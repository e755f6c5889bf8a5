/*
 * Keeps a set of pixels as a pixman region, built by static functions from a mask, runs or
 * rectangles and read back as point tests, runs of one row or a list of rectangles. The
 * constructor makes a valid empty region, which the builders replace only when they have something
 * to put in. They return objects made with new, which the caller must delete.
 */
#include "kernel/region.h"

#include "rect_math.h"

namespace tk {

Region::Region() { pixman_region32_init(&region_); }

Region::~Region() { pixman_region32_fini(&region_); }

Region *Region::fromMask(const uint8_t *mask, int32_t width, int32_t height, size_t stride,
                         uint8_t threshold) {
    // Runs of inside pixels become one-row boxes; pixman merges them into bands.
    std::vector<pixman_box32_t> boxes;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *row = mask + size_t(y) * stride;
        int32_t x = 0;
        // With threshold 128, a row 0, 200, 200, 0 at y = 5 gives start = 1 and x = 3, hence the
        // box {1, 5, 3, 6}: right and bottom edges are exclusive.
        while (x < width) {
            while (x < width && row[x] < threshold) ++x;
            const int32_t start = x;
            while (x < width && row[x] >= threshold) ++x;
            // A row that ends in outside pixels leaves start equal to width, and no empty box is
            // added.
            if (x > start) boxes.push_back(pixman_box32_t{start, y, x, y + 1});
        }
    }
    bool complete = true;
    return fromRuns(boxes, &complete);
}

Region *Region::fromRuns(const std::vector<pixman_box32_t> &runs, bool *complete) {
    auto *region = new Region();
    *complete = true;
    if (!runs.empty()) {
        // The initializer overwrites the structure without looking at it, so the empty region from
        // the constructor is finished first.
        pixman_region32_fini(&region->region_);
        if (!pixman_region32_init_rects(&region->region_, runs.data(), int(runs.size()))) {
            // pixman leaves a region it could not build empty.
            pixman_region32_fini(&region->region_);
            // The destructor finishes the region once more, so it has to be a valid one again even
            // after a failure.
            pixman_region32_init(&region->region_);
            *complete = false;
        }
    }
    return region;
}

Region *Region::fromRect(const RECT &rect) {
    auto *region = new Region();
    // Rectangles without area keep the empty region. The test also guards the casts below, where a
    // negative width would turn into a huge unsigned one.
    if (rect.right > rect.left && rect.bottom > rect.top) {
        pixman_region32_fini(&region->region_);
        pixman_region32_init_rect(&region->region_, rect.left, rect.top, unsigned(rectWidth(rect)),
                                  unsigned(rectHeight(rect)));
    }
    return region;
}

Region *Region::fromRects(const std::vector<RECT> &rects) {
    // The boxes may overlap and come in any order; pixman sorts and merges them into their union.
    std::vector<pixman_box32_t> boxes;
    boxes.reserve(rects.size());
    for (const RECT &rect : rects)
        if (rect.right > rect.left && rect.bottom > rect.top)
            boxes.push_back(pixman_box32_t{rect.left, rect.top, rect.right, rect.bottom});
    auto *region = new Region();
    if (!boxes.empty()) {
        pixman_region32_fini(&region->region_);
        pixman_region32_init_rects(&region->region_, boxes.data(), int(boxes.size()));
    }
    return region;
}

bool Region::contains(int32_t x, int32_t y) const {
    return pixman_region32_contains_point(const_cast<pixman_region32_t *>(&region_), x, y,
                                          nullptr) != 0;
}

bool Region::empty() const {
    return pixman_region32_not_empty(const_cast<pixman_region32_t *>(&region_)) == 0;
}

// The vector is cleared first, so one can be reused from row to row; it stays empty for a row that
// no box touches.
void Region::rowRuns(int32_t y, std::vector<std::pair<int32_t, int32_t>> &runs) const {
    runs.clear();
    int count = 0;
    const pixman_box32_t *boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t *>(&region_), &count);
    // Boxes come in bands of equal y1 and y2, sorted top to bottom and, in a
    // band, left to right: the band holding y is found by bisection.
    int lo = 0, hi = count;
    // Finds the first box ending below y. With two boxes over rows 0 to 3 and one over rows 6 to
    // 8, y = 5 stops at the third, whose y1 of 6 is past y, so there are no runs.
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (boxes[mid].y2 <= y)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < count && boxes[i].y1 <= y; ++i)
        runs.emplace_back(boxes[i].x1, boxes[i].x2);
}

// These are pixman's merged boxes, which need not be the rectangles the region was built from.
std::vector<RECT> Region::rectangles() const {
    int count = 0;
    const pixman_box32_t *boxes =
        pixman_region32_rectangles(const_cast<pixman_region32_t *>(&region_), &count);
    std::vector<RECT> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        out.push_back(RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    return out;
}

}  // namespace tk
