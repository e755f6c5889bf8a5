/*
 * Composes the frames of an animation into whole pictures, one after another. After make, each
 * frame needs lay, then a read of the canvas, then dispose with the same frame, in list order. lay
 * saves what dispose may have to put back, and both find the pixels they touch through areaOf.
 */
#include "file/codecs/frame_canvas.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel/bitmap_store.h"

namespace tk {

bool FrameCanvas::make(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    width_ = width;
    height_ = height;
    try {
        pixels_.assign(size_t(width) * size_t(height) * 4, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// Clips in 64 bits, so that the far edges cannot overflow. A frame at left -3 and 10 wide, on a
// canvas 5 wide, covers columns 0 to 5 (end excluded); one wholly outside gets an empty area.
FrameCanvas::Area FrameCanvas::areaOf(const struct_TK_Bitmap &frame) const {
    const int64_t right = int64_t(frame.FrameLeft) + frame.Width;
    const int64_t bottom = int64_t(frame.FrameTop) + frame.Height;
    return {std::clamp(frame.FrameLeft, 0, width_), std::clamp(frame.FrameTop, 0, height_),
            int32_t(std::clamp<int64_t>(right, 0, width_)),
            int32_t(std::clamp<int64_t>(bottom, 0, height_))};
}

int FrameCanvas::lay(const struct_TK_Bitmap &frame) {
    MemoryRef memory = resolve(&frame);
    if (!memory || frame.BitsPerPixel != 32) return TK_ERR_INVALID_PARAM;
    // The copy must be taken before any pixel changes, since dispose swaps it back in.
    if (frame.FrameDisposal == TK_DISPOSE_PREVIOUS) {
        try {
            before_ = pixels_;
        } catch (const std::bad_alloc &) {
            return TK_ERR_NO_MEMORY;
        }
    }
    const Area area = areaOf(frame);
    const bool blend = (frame.FrameFlags & TK_FRAME_TRANSPARENT) != 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t *in = displayRow(&frame, memory, y - frame.FrameTop) +
                            size_t(area.left - frame.FrameLeft) * 4;
        uint8_t *out = pixels_.data() + (size_t(y) * size_t(width_) + size_t(area.left)) * 4;
        for (int32_t x = area.left; x < area.right; ++x, in += 4, out += 4) {
            if (!blend || in[3] == 255 || out[3] == 0) {
                std::memcpy(out, in, 4);
                continue;
            }
            // Straight alpha over straight alpha.
            const uint32_t a = in[3], under = uint32_t(out[3]) * (255 - a) / 255;
            // Alpha 128 over alpha 128 leaves under = 63 and total = 191; colour 200 over 100 then
            // gives (25600 + 6300 + 95) / 191 = 167.
            const uint32_t total = a + under;
            for (int c = 0; c < 3; ++c)
                out[c] = total ? uint8_t((in[c] * a + out[c] * under + total / 2) / total) : 0;
            out[3] = uint8_t(total);
        }
    }
    return TK_SUCCESS;
}

void FrameCanvas::dispose(const struct_TK_Bitmap &frame) {
    // Without a saved canvas of this size there is nothing to put back, and the pixels stay.
    if (frame.FrameDisposal == TK_DISPOSE_PREVIOUS && before_.size() == pixels_.size()) {
        pixels_.swap(before_);
    } else if (frame.FrameDisposal == TK_DISPOSE_BACKGROUND) {
        const Area area = areaOf(frame);
        for (int32_t y = area.top; y < area.bottom; ++y)
            std::memset(pixels_.data() + (size_t(y) * size_t(width_) + size_t(area.left)) * 4, 0,
                        size_t(area.right - area.left) * 4);
    }
}

}  // namespace tk
