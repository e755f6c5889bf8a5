// Scaling pictures. Every scaled paint of the toolkit (plain, effect and
// region paint), its resize and its sized load go through the one scaler
// (raster/scaler.h) from here, so that a picture painted scaled and
// the same picture resized and then painted 1:1 have the same pixels, and
// StretchDIBits in HALFTONE mode agrees with the resample mode.
//
// The three modes: nearest (the source pixel under each destination pixel's
// centre); resample (per axis the average of the covered source area when
// shrinking, linear interpolation when growing); bicubic (cubic convolution,
// widened by the shrink factor when shrinking). Axes of equal extent copy
// pixels in every mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/bitmap_store.h"
#include "kernel/color_key.h"
#include "raster/axis_mapping.h"
#include "raster/scaler.h"
#include "win_types.h"

namespace tk {

enum class ScaleMode { Nearest, Resample, Bicubic, Lanczos };

// The modes of the resize and the sized load.
enum : uint32_t {
    TK_RESIZE_NEAREST = 0,
    TK_RESIZE_RESAMPLE = 2,
    TK_RESIZE_BICUBIC = 4,
    // Lanczos of three lobes, widened by the shrink: the reduction of
    // thumbnails and sheet cells, after the decoder's own.
    TK_RESIZE_LANCZOS = 8,
};
// False for a value that names no mode.
bool scaleModeFromResizeMode(uint32_t resizeMode, ScaleMode *mode);

// The filter of a mode along an axis of these extents.
raster::AxisFilter axisFilter(ScaleMode mode, int64_t sourceExtent, int64_t destExtent);

// Source pixels a paint leaves out besides those outside its rectangles.
struct Coverage {
    const ColorKey *transparent = nullptr;  // pixels of this colour
    const Region *region = nullptr;         // pixels outside this region
    bool any() const { return transparent || region; }
};

// A picture's rows as the scaler reads them.
class PictureRows : public raster::ScaleSource {
public:
    enum class Layout {
        AsStored,  // 24 and 32-bit rows in the picture's own channel order
        Bgr,       // B, G, R (and A) whatever the picture's order
    };
    // With a coverage the fourth byte says which pixels are left out (0) and
    // the colours of those are 0, as the scaler's coverage paint wants.
    PictureRows(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, Layout layout,
                Coverage coverage = {});

    int channels() const override { return channels_; }
    const uint8_t *row(int row, int first, int count) override;

private:
    const struct_TK_Bitmap *bitmap_;
    BitmapMemory *memory_;
    Coverage coverage_;
    bool stored_;  // rows handed out as they are in memory
    int channels_;
    raster::DecodedRows decoded_;
    std::vector<std::pair<int32_t, int32_t>> runs_;
};

// Where a rectangle of a picture goes: the two axes in the scaler's terms.
struct ScaleGeometry {
    raster::AxisRequest horizontal;
    raster::AxisRequest vertical;
};

// The geometry of mapping `source` (in picture pixels, top row 0; null: the
// whole picture) onto `dest`, with optional clips on either side. An empty
// rectangle maps nothing; an inverted one (right < left or bottom < top) is
// refused with TK_ERR_INVALID_PARAM. Destination lengths are left to the
// caller.
int makeGeometry(const struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                 const RECT &dest, const RECT *destClip, ScaleGeometry *geometry);

// Rows of 24-bit B, G, R or 32-bit B, G, R, A pixels in memory, `stride`
// bytes apart, top row first.
struct PixelRows {
    uint8_t *rows = nullptr;
    size_t stride = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
};

// Scales the rectangle `source` of the picture (null: all of it) onto the
// rectangle `dest` of the rows; pixels outside `dest` and outside the rows
// stay as they are. A 32-bit target gets the picture's alpha, or 255.
// TK_ERR_NO_BITMAP, TK_ERR_INVALID_PARAM (inverted rectangles, a bad row
// layout), TK_ERR_NO_MEMORY, or TK_SUCCESS.
int scaleIntoRows(const struct_TK_Bitmap *bitmap, const RECT *source, const PixelRows &target,
                  const RECT &dest, ScaleMode mode);

// Scales a whole picture into a new picture of the given size at the same
// depth and order, for the resize and the sized load. `out` names nothing on
// entry and receives the new picture (top row first, or as the source's view
// for depths scaled as they stand).
int scalePicture(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t width,
                 int32_t height, ScaleMode mode, struct_TK_Bitmap *out);

}  // namespace tk
