// Display module: paint regions from a rectangle and from a colour.
#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "display/display_operations.h"
#include "display/region_combine.h"
#include "kernel/color_key.h"
#include "kernel/handle_checks.h"
#include "kernel/pixel_rows.h"

namespace tk {

int regionFromRect(struct_TK_Bitmap *bitmap, void * /*transform*/, const RECT *rect,
                   uint32_t combineMode) {
    // Regions are kept in picture coordinates: there is no transform.
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    // An upside-down rectangle stops here. One with equal edges passes and is refused after the
    // clipping below.
    if (!rect || rect->right < rect->left || rect->bottom < rect->top) return TK_ERR_INVALID_PARAM;
    if (!isKnownCombineMode(combineMode)) return TK_ERR_INVALID_PARAM;
    // Only the part over the picture counts; a rectangle that leaves nothing
    // of it is refused, and the earlier region stays.
    const RECT inside{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0),
                      std::min<LONG>(rect->right, bitmap->Width),
                      std::min<LONG>(rect->bottom, bitmap->Height)};
    // In a picture 100 wide, a rectangle from 90 to 130 is cut to 90 to 100, while one from 120 to
    // 130 becomes 120 to 100 and is refused.
    if (inside.right <= inside.left || inside.bottom <= inside.top) return TK_ERR_INVALID_PARAM;
    try {
        // The new region is built before combineRegion runs, so if building it throws, the picture
        // still has its earlier one.
        return combineRegion(memory, std::unique_ptr<Region>(Region::fromRect(inside)),
                             combineMode);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
}

// Collects the matching pixels of each row as boxes one pixel high and has Region::fromRuns make
// one region of them. The picture's region is touched only by the final combineRegion call, so the
// error returns before it leave the earlier region in place.
int regionFromColor(struct_TK_Bitmap *bitmap, void * /*transform*/, COLORREF color,
                    uint32_t combineMode) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    if (!isKnownCombineMode(combineMode)) return TK_ERR_INVALID_PARAM;
    const ColorKey key = makeColorKey(bitmap, color);
    try {
        std::vector<pixman_box32_t> runs;
        std::vector<uint8_t> row(size_t(bitmap->Width) * 4);
        for (int32_t y = 0; y < bitmap->Height; ++y) {
            readSpanBGRA(bitmap, memory, displayRow(bitmap, memory, y), 0, bitmap->Width,
                         row.data());
            int32_t x = 0;
            while (x < bitmap->Width) {
                while (x < bitmap->Width && !key.matches(&row[size_t(x) * 4])) ++x;
                // Right and bottom edges are exclusive: matches at x 2, 3, 4 and 7 in row 5 give
                // the boxes {2, 5, 5, 6} and {7, 5, 8, 6}.
                const int32_t start = x;
                while (x < bitmap->Width && key.matches(&row[size_t(x) * 4])) ++x;
                // When no match is left in the row, start and x both equal the width and no empty
                // box is added.
                if (x > start) runs.push_back(pixman_box32_t{start, y, x, y + 1});
            }
        }
        bool complete = true;
        std::unique_ptr<Region> region(Region::fromRuns(runs, &complete));
        if (!complete) return TK_ERR_NO_MEMORY;
        return combineRegion(memory, std::move(region), combineMode);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
}

}  // namespace tk
