// Bitmap handles and the pixel memory they name: the shape checks, giving a
// handle new memory, freeing and moving it. The memory itself and the table
// that names it are in kernel/memory_table.h.
//
// Every operation starts with `auto memory = resolve(bitmap);` and works on
// that reference: one counted copy per operation, never one per row or pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/memory_table.h"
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

// The name of the memory a handle holds.
inline MemoryKey memoryKeyOf(const struct_TK_Bitmap &bitmap) {
    return MemoryKey{bitmap.MemoryId, bitmap.MemoryGeneration};
}

// A reference to the memory a handle names, or a null one (no memory, stale,
// foreign, garbage, or a shape that does not fit the memory). The memory
// stays alive while the reference is held, even if the handle is freed on
// another thread meanwhile.
MemoryRef resolve(const struct_TK_Bitmap *bitmap);

// Gives the handle new pixel memory (zeroed) of the given shape and fills its
// fields, then frees what it held; on failure the handle is left as it was.
// The palette is copied when given; for 1/4/8-bit pictures without one (or in
// gray order) a gray ramp is used. Gray order goes with 1-16 bits only.
// Returns a status.
int allocate(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, int32_t bitsPerPixel,
             int32_t order, int32_t viewPerspective, const RGBQUAD *palette, uint32_t paletteCount);

// Frees the handle's memory and region (at once, or when the last operation
// still holding them on another thread lets go); the handle then names
// nothing. Harmless for a handle that names nothing.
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

// Memories that live handles name.
uint32_t liveCount();

}  // namespace tk
