// The width and height of a rectangle, computed in one place.
//
// A rectangle's sides may be any 32-bit values, and `right - left` in 32
// bits overflows once they lie far apart (from INT_MIN to INT_MAX is
// 2^32 - 1). The extents are computed in 64 bits, where every difference
// fits; an inverted rectangle has a negative extent.
#pragma once

#include <algorithm>
#include <cstdint>

#include "win_types.h"

inline int64_t rectWidth(const RECT &rect) { return int64_t(rect.right) - int64_t(rect.left); }
inline int64_t rectHeight(const RECT &rect) { return int64_t(rect.bottom) - int64_t(rect.top); }

// An extent held to the 32-bit range, for interfaces whose sizes are 32-bit:
// no picture or surface is that large, so clipping to one gives the same
// area as the true extent would.
inline int32_t clampedExtent(int64_t extent) {
    return int32_t(std::clamp<int64_t>(extent, INT32_MIN, INT32_MAX));
}
inline int32_t clampedRectWidth(const RECT &rect) { return clampedExtent(rectWidth(rect)); }
inline int32_t clampedRectHeight(const RECT &rect) { return clampedExtent(rectHeight(rect)); }
