// The toolkit's table of pixel memories. A bitmap handle names a slot by id
// and generation; freeing a slot bumps its generation, so stale copies of a
// handle name nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/region.h"
#include "picture_depths.h"
#include "picture_limits.h"
#include "toolkit_records.h"

namespace tk {

// Size limits, checked from header values before any allocation.
using Limits = PictureLimits;

// Bytes of one row at the given depth, padded to 4 bytes (0 on overflow).
size_t rowStride(int32_t width, int32_t bitsPerPixel);
// TK_SUCCESS when a picture of that size and depth may be allocated,
// TK_ERR_NO_MEMORY when it exceeds the limits, TK_ERR_INVALID_PARAM for sizes
// of 0 or less and unsupported depths.
int checkDimensions(int32_t width, int32_t height, int32_t bitsPerPixel);

struct BitmapMemory {
    uint8_t *pixels = nullptr;  // Height rows of BytesPerLine bytes, as ViewPerspective says
    size_t byteCount = 0;
    std::vector<RGBQUAD> palette;    // ColorsUsed entries for 1/4/8-bit pictures
    std::unique_ptr<Region> region;  // paint region, in picture coordinates (top row 0)
};

// The memory a handle names, or null (no memory, stale, foreign, garbage).
BitmapMemory *resolve(const struct_TK_Bitmap *bitmap);

// Gives the handle new pixel memory (zeroed) of the given shape and fills its
// fields, then frees what it held; on failure the handle is left as it was.
// The palette is copied when given; for 1/4/8-bit pictures without one (or in
// gray order) a gray ramp is used. Gray order goes with 1-16 bits only.
// Returns a status.
int allocate(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, int32_t bitsPerPixel,
             int32_t order, int32_t viewPerspective, const RGBQUAD *palette, uint32_t paletteCount);

// Frees the handle's memory and region; the handle then names nothing.
// Harmless for a handle that names nothing.
void release(struct_TK_Bitmap *bitmap);

// Moves the memory of `from` into `to` (freeing what `to` held), keeping
// `to`'s flag bits other than TK_BITMAP_ALLOCATED, its transparent and
// background colours. `from` names nothing afterwards.
void transfer(struct_TK_Bitmap *to, struct_TK_Bitmap *from);

// Address of the picture's row y as displayed (0 is the top row), whatever
// the view perspective.
inline uint8_t *displayRow(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y) {
    const int32_t stored = bitmap->ViewPerspective == TK_BOTTOM_LEFT ? bitmap->Height - 1 - y : y;
    return memory->pixels + size_t(stored) * size_t(bitmap->BytesPerLine);
}

uint32_t liveCount();

}  // namespace tk
