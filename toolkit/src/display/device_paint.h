// Painting into device contexts: the one place where the toolkit paints
// what a context paints into, locked through the platform's surface.h and
// painted by the raster library's scaled paint.
#pragma once

#include <algorithm>
#include <cstdint>

#include "kernel/bitmap_store.h"
#include "kernel/scale.h"
#include "raster/pixel_format.h"
#include "raster/scaler.h"
#include "surface.h"
#include "win_types.h"

namespace tk {

// The layout of a locked surface as the raster library reads and paints it.
raster::PixelFormat surfaceFormat(const SurfacePixels &pixels);

struct PaintRequest {
    const RECT *source = nullptr;      // picture pixels; null: the whole picture
    const RECT *sourceClip = nullptr;  // only source pixels inside are painted
    const RECT *dest = nullptr;        // where the source rectangle goes
    const RECT *destClip = nullptr;    // only destination pixels inside are painted
    uint32_t rop = SRCCOPY;
    uint32_t displayMode = 0;  // TK_DISPLAY_* bits: the scaling and the dither
    Coverage coverage;         // source pixels left unpainted
};

// The checks every paint of a picture makes on its handle, and the request
// for its rectangles and raster operation: TK_SUCCESS with *memory and
// *request filled, else the handle's error (see requireBitmap).
int preparePaint(const struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                 const RECT *dest, const RECT *destClip, uint32_t rop, MemoryRef *memory,
                 PaintRequest *request);

// Paints the picture scaled and dithered as the request's display mode says. TK_ERR_INVALID_PARAM
// for no destination, an inverted rectangle, a context that is not live or
// a raster operation the platform does not paint; TK_ERR_NO_MEMORY.
// Rectangles partly or wholly outside the picture or the surface paint the
// part that lies inside (possibly nothing).
int paintPicture(HDC dc, const struct_TK_Bitmap *bitmap, BitmapMemory *memory,
                 const PaintRequest &request);

// Paints rows a caller makes 1:1 onto the rectangle: gradients. The rows
// are only asked for where they show; row and column 0 of the source lie
// *skippedY rows and *skippedX columns into the rectangle, which are set
// before the first row is asked for.
int paintRows(HDC dc, raster::ScaleSource &source, const RECT &dest, uint32_t rop,
              int64_t *skippedX, int64_t *skippedY);

}  // namespace tk
