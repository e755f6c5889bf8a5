// The pixel work of a playback on its canvas: clearing an area to the
// background colour, laying a frame over the canvas, and keeping an area to
// put back later. The canvas may have any depth above 8 bits and either
// colour order; what the playback writes is opaque.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/bitmap_store.h"
#include "win_types.h"

namespace tk {

// True for a canvas the playback can draw on: colour of more than 8 bits.
bool isCanvasFormat(const struct_TK_Bitmap *canvas);

// The rectangle, clipped to the canvas; empty (right <= left) when nothing
// of it is on the canvas.
RECT clipToCanvas(const struct_TK_Bitmap *canvas, int64_t left, int64_t top, int64_t width,
                  int64_t height);
inline bool isEmpty(const RECT &rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// Fills an area (clipped) with a colour.
void fillArea(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const RECT &area,
              COLORREF color);

// Lays the frame over the canvas at its place. A transparent frame lets the
// canvas show through where its alpha is below 255; any other frame is laid
// over the background colour instead, replacing what it covers. Returns the
// area changed (clipped).
RECT layFrame(const struct_TK_Bitmap *canvas, BitmapMemory *canvasMemory,
              const struct_TK_Bitmap *frame, BitmapMemory *frameMemory, COLORREF background);

// The pixels of an area of the canvas, kept to be put back.
struct KeptArea {
    RECT area{};
    std::vector<uint8_t> bytes;
};
// False when memory runs out.
bool keepArea(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const RECT &area,
              KeptArea *kept);
void putBack(const struct_TK_Bitmap *canvas, BitmapMemory *memory, const KeptArea &kept);

}  // namespace tk
