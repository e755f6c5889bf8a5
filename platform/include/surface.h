// The pixels that a device context paints into (the screen, a window's
// client area or the bitmap selected into a memory context) and those of a
// device bitmap, for the layers above that paint into them or read them
// with code of their own.
//
// A lock shares the pixels with the platform: they stay valid until the
// lock is given back, even when another thread deletes the bitmap or the
// context, or selects another bitmap, in the meantime (the work then lands
// in the old pixels, which nobody else sees). Size and layout never change
// while locked; two threads painting into one surface at once must agree
// between themselves. Contexts have no clip here: all of the surface may be
// painted.
#pragma once

#include <cstdint>

#include "win_types.h"

struct SurfacePixels {
    uint8_t *pixels = nullptr;  // the top row
    int stride = 0;             // bytes from one row to the next
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
    // 16 and 32 bits: the channels' bits in a pixel's little-endian word.
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    // 1, 4 and 8 bits: the colour table, 4 bytes an entry (B, G, R, unused).
    const uint8_t *colors = nullptr;
    int colorCount = 0;
    void *lock = nullptr;  // what keeps the pixels alive; the platform's
};

// Locks what a live device context paints into; FALSE, with *pixels empty,
// for anything else.
BOOL LockDcPixels(HDC dc, SurfacePixels *pixels);
// Locks a live device bitmap's pixels; FALSE, with *pixels empty, for
// anything else.
BOOL LockBitmapPixels(HBITMAP bitmap, SurfacePixels *pixels);
// Gives a lock back and empties *pixels; harmless on an empty one.
void UnlockSurfacePixels(SurfacePixels *pixels);
