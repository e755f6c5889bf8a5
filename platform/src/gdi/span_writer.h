// Writing runs of working-form pixels into a surface under a raster
// operation.
#pragma once

#include <vector>

#include "gdi/pixel_format.h"
#include "gdi/surface.h"
#include "win_types.h"

namespace platform_internal {

// The raster operations painting supports: SRCCOPY, SRCPAINT, SRCAND,
// SRCINVERT, NOTSRCCOPY, BLACKNESS and WHITENESS. They combine colours
// channel by channel, as on a true-colour device.
bool isSupportedRop(DWORD rop);

class SpanWriter {
public:
    SpanWriter(Surface &surface, DWORD rop) : surface_(surface), rop_(rop) {}
    // True when colours may be produced straight into the surface's memory:
    // a 32-bit x8r8g8b8 surface painted with SRCCOPY.
    bool direct() const { return rop_ == SRCCOPY && surface_.format.standard32; }
    // Combines `count` colours with the pixels at (x, y) onwards.
    void write(int y, int x, int count, const Xrgb *colors);

private:
    Surface &surface_;
    DWORD rop_;
    std::vector<Xrgb> scratch_;
};

}  // namespace platform_internal
