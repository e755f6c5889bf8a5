// Giving a picture a new paint region under a combine code.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel/bitmap_store.h"

namespace tk {

// Combine codes of the region operations.
enum : uint32_t {
    TK_REGION_REPLACE = 1,  // the new region replaces any earlier one
};

inline bool isKnownCombineMode(uint32_t mode) { return mode == TK_REGION_REPLACE; }

// Puts `region` into the picture's memory under the combine code.
// TK_ERR_INVALID_PARAM for an unknown code (the memory keeps its region).
inline int combineRegion(BitmapMemory *memory, std::unique_ptr<Region> region, uint32_t mode) {
    if (!isKnownCombineMode(mode)) return TK_ERR_INVALID_PARAM;
    memory->region = std::move(region);
    return TK_SUCCESS;
}

}  // namespace tk
