// The area two pictures share in an operation that pairs their pixels: a
// rectangle at one place in the first and another in the second, cut to
// the part that lies inside both.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kernel/handle_checks.h"
#include "toolkit_records.h"

namespace tk {

struct PairedArea {
    int32_t firstLeft = 0, firstTop = 0;
    int32_t secondLeft = 0, secondTop = 0;
    int32_t width = 0, height = 0;  // 0 when nothing lies inside both
};

// False for a negative width or height.
inline bool pairArea(const struct_TK_Bitmap &first, int32_t firstLeft, int32_t firstTop,
                     const struct_TK_Bitmap &second, int32_t secondLeft, int32_t secondTop,
                     int32_t width, int32_t height, PairedArea *area) {
    if (width < 0 || height < 0) return false;
    auto axis = [](int64_t a, int64_t aLength, int64_t b, int64_t bLength, int64_t extent,
                   int32_t *aOut, int32_t *bOut, int32_t *extentOut) {
        // Moving both starts by the same amount keeps the pixels paired.
        const int64_t shift = std::max<int64_t>({0, -a, -b});
        a += shift;
        b += shift;
        extent = std::min({extent - shift, aLength - a, bLength - b});
        *aOut = int32_t(std::clamp<int64_t>(a, 0, aLength));
        *bOut = int32_t(std::clamp<int64_t>(b, 0, bLength));
        *extentOut = int32_t(std::max<int64_t>(extent, 0));
    };
    axis(firstLeft, first.Width, secondLeft, second.Width, width, &area->firstLeft,
         &area->secondLeft, &area->width);
    axis(firstTop, first.Height, secondTop, second.Height, height, &area->firstTop,
         &area->secondTop, &area->height);
    if (area->width == 0 || area->height == 0) area->width = area->height = 0;
    return true;
}

// The checks of an operation that pairs an area of `second` with one of
// `first`: both handles (see requireBitmaps), then the area, whose
// negative width or height is TK_ERR_INVALID_PARAM.
inline int requirePairedArea(const struct_TK_Bitmap *first, MemoryRef *firstMemory,
                             int32_t firstLeft, int32_t firstTop, const struct_TK_Bitmap *second,
                             MemoryRef *secondMemory, int32_t secondLeft, int32_t secondTop,
                             int32_t width, int32_t height, PairedArea *area) {
    const int status = requireBitmaps(first, firstMemory, second, secondMemory);
    if (status != TK_SUCCESS) return status;
    return pairArea(*first, firstLeft, firstTop, *second, secondLeft, secondTop, width, height,
                    area)
               ? TK_SUCCESS
               : TK_ERR_INVALID_PARAM;
}

}  // namespace tk
