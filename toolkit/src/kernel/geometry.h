// Moving the pixels of a picture to new places: quarter and half turns,
// flips and mirrors (exact), and turns by any angle (nearest neighbour).
// The operations in geometry_ops.cpp choose among these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/bitmap_store.h"
#include "kernel/pixel_fill.h"

namespace tk {

// The displayed rows of a picture: row 0 is the top row, whichever way the
// rows are stored.
struct RowView {
    uint8_t *top = nullptr;
    ptrdiff_t step = 0;  // bytes from one displayed row to the next
    uint8_t *row(int32_t y) const { return top + ptrdiff_t(y) * step; }
};

inline RowView rowView(const struct_TK_Bitmap *bitmap, BitmapMemory *memory) {
    return RowView{displayRow(bitmap, memory, 0), bitmap->ViewPerspective == TK_BOTTOM_LEFT
                                                      ? -ptrdiff_t(bitmap->BytesPerLine)
                                                      : ptrdiff_t(bitmap->BytesPerLine)};
}

// Writes the picture `src` (srcWidth x srcHeight) turned by a quarter into
// `dst` (srcHeight x srcWidth) of the same depth. Works tile by tile, so that
// the rows read and the rows written both stay in the cache.
void turnQuarter(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst,
                 int32_t bitsPerPixel, bool clockwise);

// In place: the top row becomes the bottom row.
void flipRows(RowView rows, int32_t width, int32_t height, int32_t bitsPerPixel);
// In place: the left column becomes the right column.
void mirrorRows(RowView rows, int32_t width, int32_t height, int32_t bitsPerPixel);

// The size of the bitmap that holds a width x height picture turned by
// `angle` hundredths of a degree.
void turnedSize(int32_t width, int32_t height, int32_t angle, int32_t *turnedWidth,
                int32_t *turnedHeight);

// Writes `src` turned clockwise by `angle` hundredths of a degree about its
// centre into `dst` (any size; the centres meet), nearest neighbour; pixels
// of `dst` the turned picture does not cover get `fill`.
void turnFree(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, int32_t dstWidth,
              int32_t dstHeight, int32_t angle, const FillPattern &fill);

}  // namespace tk
