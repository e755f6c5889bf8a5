// A paint region: the set of picture pixels a region paint covers.
#pragma once

#include <pixman.h>

#include <cstdint>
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

    bool contains(int32_t x, int32_t y) const;
    bool empty() const;
    std::vector<RECT> rectangles() const;
    pixman_region32_t *native() { return &region_; }

private:
    pixman_region32_t region_;
};

}  // namespace tk
