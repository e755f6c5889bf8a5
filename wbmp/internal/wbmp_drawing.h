// Device-bitmap helpers of the codec, private to it.
#pragma once

#include <cstdint>

#include "win_gdi.h"
#include "win_types.h"

namespace wbmpdrawing {

// A new device bitmap drawn into through a memory device context compatible
// with the screen. Two-colour pictures get a monochrome bitmap (one bit a
// pixel, black and white), so that a one-bit picture costs one bit a pixel
// on its way to the toolkit; others a bitmap in the screen's format.
class Canvas {
public:
    Canvas(int width, int height, bool monochrome);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    bool ready() const { return previous_ != nullptr; }
    // Draws `rows` rows of a top-down DIB (`info` says how they are laid
    // out, its height -rows) at row `top`, one to one; false when nothing
    // was drawn.
    bool draw(int top, int rows, const void *bits, const BITMAPINFO *info);
    // The drawn bitmap, now the caller's; none when it could not be made or
    // a draw failed.
    HBITMAP take();

private:
    int width_;
    HDC screen_ = nullptr;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    bool failed_ = false;
};

// A monochrome device bitmap of packed one-bit rows (ceil(width / 8) bytes
// a row, top row first, a set bit white), of which the first `rowsGiven`
// are drawn; the other rows stay black, as a new bitmap starts. None for a
// picture beyond the picture limits or when it cannot be made. Works band by
// band, so the working memory beside the bitmap stays small.
HBITMAP drawPackedRows(int32_t width, int32_t height, const uint8_t *rows, uint64_t rowsGiven);

// A new device bitmap with the same size, depth and pixels as `source`
// (a copy of its rows); null when `source` is none or the copy cannot be
// made. The caller owns it.
HBITMAP duplicateDeviceBitmap(HBITMAP source);

}  // namespace wbmpdrawing
