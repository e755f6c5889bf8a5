// The frames of a frame list as a player shows them, for writers that store
// whole pictures (an animated WebP file's encoder, TIFF pages): each frame
// laid onto a canvas at its place, over what earlier frames left (blended
// where it is transparent, else replacing what it covers), then disposed of.
// The canvas keeps alpha: what no frame covers stays transparent, unlike a
// playback, which shows the canvas over its background colour.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit_records.h"

namespace tk {

class FrameCanvas {
public:
    // A transparent canvas of that size; false when memory runs out.
    bool make(int32_t width, int32_t height);

    // Lays a 32-bit frame of the list (in B, G, R, A order) onto the canvas,
    // keeping what it covers when its disposal asks for it back.
    int lay(const struct_TK_Bitmap &frame);
    // What the frame's disposal leaves on the canvas for the next one.
    void dispose(const struct_TK_Bitmap &frame);

    // B, G, R, A rows, top first.
    const uint8_t *data() const { return pixels_.data(); }
    const uint8_t *row(int32_t y) const { return pixels_.data() + size_t(y) * size_t(stride()); }
    int stride() const { return width_ * 4; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    struct Area {
        int32_t left, top, right, bottom;
    };
    Area areaOf(const struct_TK_Bitmap &frame) const;

    int32_t width_ = 0, height_ = 0;
    std::vector<uint8_t> pixels_;
    std::vector<uint8_t> before_;  // the canvas under a frame disposed to "previous"
};

}  // namespace tk
