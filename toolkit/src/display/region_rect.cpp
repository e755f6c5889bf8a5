// Display module: paint regions from rectangles.
#include <algorithm>
#include <memory>

#include "display/display_operations.h"
#include "display/region_combine.h"
#include "kernel/handle_checks.h"

namespace tk {

int regionFromRect(struct_TK_Bitmap *bitmap, void * /*transform*/, const RECT *rect,
                   uint32_t combineMode) {
    // Regions are kept in picture coordinates, so there is no coordinate
    // transform to apply.
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    if (!rect || !isKnownCombineMode(combineMode)) return TK_ERR_INVALID_PARAM;
    // Only the part over the picture counts; a rectangle that leaves none
    // (or is upside down) makes no region.
    const RECT clipped{std::max<LONG>(rect->left, 0), std::max<LONG>(rect->top, 0),
                       std::min<LONG>(rect->right, bitmap->Width),
                       std::min<LONG>(rect->bottom, bitmap->Height)};
    if (clipped.left >= clipped.right || clipped.top >= clipped.bottom) return TK_ERR_INVALID_PARAM;
    return combineRegion(memory, std::unique_ptr<Region>(Region::fromRect(clipped)), combineMode);
}

}  // namespace tk
