// Painting a DIB into a surface along two axis mappings.
#pragma once

#include "gdi/dib_header.h"
#include "gdi/stretch_axis.h"
#include "gdi/surface.h"
#include "win_types.h"

namespace platform_internal {

struct DibSource {
    const uint8_t *bits;  // the caller's pixel memory
    const DibLayout *layout;
};

// Paints every destination pixel the two mappings cover, combined by `rop`
// (isSupportedRop). False only when memory runs out.
bool renderStretch(const DibSource &source, Surface &dest, const AxisMapping &columns,
                   const AxisMapping &rows, DWORD rop);

}  // namespace platform_internal
