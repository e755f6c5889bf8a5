// The size limits every layer checks pictures against, in one place: the
// toolkit's bitmaps and loads, the WBMP codec's drawing, and the platform's
// device surfaces, windows and DIBs. Each is checked from header values
// before anything is allocated, so a small hostile file cannot make a large
// allocation.
#pragma once

#include <cstdint>

struct PictureLimits {
    // Widest or highest picture, in pixels.
    static constexpr int32_t maxSide = 65535;
    // Most pixels in one picture (a 32-bit picture of this size is 1 GiB).
    static constexpr uint64_t maxPixels = uint64_t(1) << 28;
    // Most bytes of pixel memory in all frames of one frame list together,
    // and most frames in one list.
    static constexpr uint64_t maxFrameListBytes = uint64_t(1) << 30;
    static constexpr uint32_t maxFrameListFrames = 65535;
    // Most bytes one device surface (screen, window, device bitmap) holds:
    // the largest picture at 32 bits per pixel.
    static constexpr uint64_t maxSurfaceBytes = maxPixels * 4;
    // Widest or highest window client area; larger than any display.
    static constexpr int32_t maxWindowSide = 16384;
    // Most bytes of pixel memory in a DIB a caller hands in: its rows are
    // addressed with 32-bit signed sizes.
    static constexpr uint64_t maxDibBytes = uint64_t(INT32_MAX);
    // The memory budget that all loads in flight share (memory_budget.h):
    // their pictures together with the codec libraries' own working memory.
    static constexpr uint64_t loadMemoryBudget = uint64_t(1) << 30;

    // True for a picture of these sides that the limits allow.
    static constexpr bool fits(int64_t width, int64_t height) {
        return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
               uint64_t(width) * uint64_t(height) <= maxPixels;
    }
};
