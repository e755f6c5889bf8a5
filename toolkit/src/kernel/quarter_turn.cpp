// Exact moves of whole pictures: quarter turns (tiled), flips and mirrors.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pixel_rows.h"
#include "kernel/quarter_turn_blocks.h"

namespace tk {

namespace {

// Tiles of 256 x 256 pixels. (Measured on 6000 x 4000 24-bit pictures:
// 64 x 64 tiles, which would keep a tile in the first-level cache, took
// nearly twice as long; longer runs of one stride serve the prefetcher.)
constexpr int32_t kTile = 256;

// The destination rectangle [x0, x1) x [y0, y1) that a turn writes.
struct Span {
    int32_t x0, x1, y0, y1;
};

// Pixels of N bytes. Destination rows are written left to right; the source
// is walked down or up one of its columns.
template <size_t N>
void turnPixels(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, Span span,
                bool clockwise) {
    for (int32_t ty = span.y0; ty < span.y1; ty += kTile) {
        const int32_t yEnd = std::min(ty + kTile, span.y1);
        for (int32_t tx = span.x0; tx < span.x1; tx += kTile) {
            const int32_t xEnd = std::min(tx + kTile, span.x1);
            for (int32_t y = ty; y < yEnd; ++y) {
                uint8_t *out = dst.row(y) + size_t(tx) * N;
                // Clockwise: destination (x, y) is source (y, H - 1 - x);
                // counter-clockwise: source (W - 1 - y, x).
                const uint8_t *in = clockwise ? src.row(srcHeight - 1 - tx) + size_t(y) * N
                                              : src.row(tx) + size_t(srcWidth - 1 - y) * N;
                const ptrdiff_t step = clockwise ? -src.step : src.step;
                for (int32_t x = tx; x < xEnd; ++x, out += N, in += step) std::memcpy(out, in, N);
            }
        }
    }
}

// Palette indices of 1 or 4 bits, tile by tile as above.
void turnIndices(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, Span span,
                 int32_t bpp, bool clockwise) {
    for (int32_t ty = span.y0; ty < span.y1; ty += kTile) {
        const int32_t yEnd = std::min(ty + kTile, span.y1);
        for (int32_t tx = span.x0; tx < span.x1; tx += kTile) {
            const int32_t xEnd = std::min(tx + kTile, span.x1);
            for (int32_t y = ty; y < yEnd; ++y) {
                uint8_t *out = dst.row(y);
                for (int32_t x = tx; x < xEnd; ++x) {
                    const uint32_t index = clockwise ? indexAt(src.row(srcHeight - 1 - x), y, bpp)
                                                     : indexAt(src.row(x), srcWidth - 1 - y, bpp);
                    putIndex(out, x, bpp, index);
                }
            }
        }
    }
}

void turnSpan(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, Span span,
              int32_t bitsPerPixel, bool clockwise) {
    if (span.x0 >= span.x1 || span.y0 >= span.y1) return;
    switch (bitsPerPixel) {
        case 8:
            return turnPixels<1>(src, srcWidth, srcHeight, dst, span, clockwise);
        case 16:
            return turnPixels<2>(src, srcWidth, srcHeight, dst, span, clockwise);
        case 24:
            return turnPixels<3>(src, srcWidth, srcHeight, dst, span, clockwise);
        case 32:
            return turnPixels<4>(src, srcWidth, srcHeight, dst, span, clockwise);
        case 48:
            return turnPixels<6>(src, srcWidth, srcHeight, dst, span, clockwise);
        case 64:
            return turnPixels<8>(src, srcWidth, srcHeight, dst, span, clockwise);
        default:
            return turnIndices(src, srcWidth, srcHeight, dst, span, bitsPerPixel, clockwise);
    }
}

template <size_t N>
void mirrorPixels(uint8_t *row, int32_t width) {
    uint8_t *left = row, *right = row + size_t(width - 1) * N;
    uint8_t held[N];
    for (; left < right; left += N, right -= N) {
        std::memcpy(held, left, N);
        std::memcpy(left, right, N);
        std::memcpy(right, held, N);
    }
}

void mirrorIndices(uint8_t *row, int32_t width, int32_t bpp, std::vector<uint8_t> &indices) {
    for (int32_t x = 0; x < width; ++x) indices[size_t(x)] = uint8_t(indexAt(row, x, bpp));
    for (int32_t x = 0; x < width; ++x) putIndex(row, x, bpp, indices[size_t(width - 1 - x)]);
}

}  // namespace

void turnQuarter(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst,
                 int32_t bitsPerPixel, bool clockwise) {
    const int32_t dstWidth = srcHeight, dstHeight = srcWidth;
    // Whole blocks first where the processor can, then the rest pixel by
    // pixel: the rows below the blocks, and the columns right of them.
    const TurnedArea blocks =
        turnQuarterBlocks(src, srcWidth, srcHeight, dst, bitsPerPixel, clockwise);
    turnSpan(src, srcWidth, srcHeight, dst, Span{0, dstWidth, blocks.rows, dstHeight}, bitsPerPixel,
             clockwise);
    turnSpan(src, srcWidth, srcHeight, dst, Span{blocks.columns, dstWidth, 0, blocks.rows},
             bitsPerPixel, clockwise);
}

void flipRows(RowView rows, int32_t width, int32_t height, int32_t bitsPerPixel) {
    const size_t rowBytes = rowStride(width, bitsPerPixel);
    for (int32_t y = 0; y < height / 2; ++y) {
        uint8_t *upper = rows.row(y);
        std::swap_ranges(upper, upper + rowBytes, rows.row(height - 1 - y));
    }
}

void mirrorRows(RowView rows, int32_t width, int32_t height, int32_t bitsPerPixel) {
    std::vector<uint8_t> indices(bitsPerPixel < 8 ? size_t(width) : 0);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = rows.row(y);
        switch (bitsPerPixel) {
            case 8:
                std::reverse(row, row + width);
                break;
            case 16:
                mirrorPixels<2>(row, width);
                break;
            case 24:
                mirrorPixels<3>(row, width);
                break;
            case 32:
                mirrorPixels<4>(row, width);
                break;
            case 48:
                mirrorPixels<6>(row, width);
                break;
            case 64:
                mirrorPixels<8>(row, width);
                break;
            default:
                mirrorIndices(row, width, bitsPerPixel, indices);
        }
    }
}

}  // namespace tk
