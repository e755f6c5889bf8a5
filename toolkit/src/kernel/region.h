// A paint region: the set of picture pixels a region paint covers.
#pragma once

#include <pixman.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "win_types.h"

namespace tk {

class Region {
public:
    Region();
    ~Region();
    Region(const Region &) = delete;
    Region &operator=(const Region &) = delete;

    // Pixels of an 8-bit mask (rows top first) whose value is at least
    // `threshold` are inside.
    static Region *fromMask(const uint8_t *mask, int32_t width, int32_t height, size_t stride,
                            uint8_t threshold);
    static Region *fromRect(const RECT &rect);
    // The union of the rectangles (empty ones are skipped).
    static Region *fromRects(const std::vector<RECT> &rects);

    // Runs of inside pixels, one-row high, top to bottom: what a region is
    // built from. False when memory ran out (the region is then empty).
    static Region *fromRuns(const std::vector<pixman_box32_t> &runs, bool *complete);

    bool contains(int32_t x, int32_t y) const;
    bool empty() const;
    std::vector<RECT> rectangles() const;
    // The inside pixels of row y as runs [x0, x1), left to right.
    void rowRuns(int32_t y, std::vector<std::pair<int32_t, int32_t>> &runs) const;
    pixman_region32_t *native() { return &region_; }

private:
    pixman_region32_t region_;
};

}  // namespace tk
