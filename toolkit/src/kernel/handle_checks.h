// The checks every toolkit operation makes on the handles it is given.
#pragma once

#include "kernel/bitmap_store.h"

namespace tk {

inline bool isHandleSize(uint32_t structSize) { return structSize == sizeof(struct_TK_Bitmap); }

// TK_SUCCESS with *memory holding a reference to the handle's pixel memory
// when it names live memory; TK_ERR_INVALID_PARAM for a null handle,
// TK_ERR_NO_BITMAP for one that names nothing, TK_ERR_STRUCT_SIZE for one
// whose record size is wrong.
inline int requireBitmap(const struct_TK_Bitmap *bitmap, MemoryRef *memory) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    *memory = resolve(bitmap);
    if (!*memory) return TK_ERR_NO_BITMAP;
    if (!isHandleSize(bitmap->uStructSize)) return TK_ERR_STRUCT_SIZE;
    return TK_SUCCESS;
}

// The same check for the two handles of a copy, the first one first.
inline int requireBitmaps(const struct_TK_Bitmap *first, MemoryRef *firstMemory,
                          const struct_TK_Bitmap *second, MemoryRef *secondMemory) {
    const int status = requireBitmap(first, firstMemory);
    return status == TK_SUCCESS ? requireBitmap(second, secondMemory) : status;
}

}  // namespace tk
