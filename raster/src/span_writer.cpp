/*
 * Puts runs of 32-bit colours into a surface of another pixel format under a raster operation. A
 * copy is converted straight in; the other operations read the surface's pixels into a scratch
 * row, combine them there and convert the result back.
 */
#include "span_writer.h"

namespace raster {

// Compares the whole code, not just its operation byte. An unknown code returns false and leaves
// *op untouched.
bool rasterOpFromCode(uint32_t code, RasterOp *op) {
    switch (code) {
        case 0x00CC0020:
            *op = RasterOp::Copy;
            return true;
        case 0x00EE0086:
            *op = RasterOp::Or;
            return true;
        case 0x008800C6:
            *op = RasterOp::And;
            return true;
        case 0x00660046:
            *op = RasterOp::Xor;
            return true;
        case 0x00330008:
            *op = RasterOp::NotCopy;
            return true;
        case 0x00000042:
            *op = RasterOp::Black;
            return true;
        case 0x00FF0062:
            *op = RasterOp::White;
            return true;
        default:
            return false;
    }
}

// Nothing is clipped here, so the run must lie inside the row.
void SpanWriter::write(int y, int x, int count, const Xrgb *colors) {
    uint8_t *row = surface_.row(y);
    const auto *in = reinterpret_cast<const uint8_t *>(colors);
    if (op_ == RasterOp::Copy) {
        toSurface_.convert(in, 0, row, x, count);
        return;
    }
    // Kept between calls, so runs no longer than earlier ones need no new memory.
    scratch_.resize(size_t(count));
    auto *under = reinterpret_cast<uint8_t *>(scratch_.data());
    fromSurface_.convert(row, x, under, 0, count);
    for (int i = 0; i < count; ++i) {
        // Drops the top byte so it cannot reach the result.
        const Xrgb source = colors[i] & 0xFFFFFF;
        Xrgb &dest = scratch_[size_t(i)];
        switch (op_) {
            case RasterOp::Or:
                dest |= source;
                break;
            case RasterOp::And:
                dest &= source;
                break;
            case RasterOp::Xor:
                dest ^= source;
                break;
            case RasterOp::NotCopy:
                // Inverting sets the top byte, so it is masked off again.
                dest = ~source & 0xFFFFFF;
                break;
            case RasterOp::Black:
                dest = 0;
                break;
            case RasterOp::White:
                dest = 0xFFFFFF;
                break;
            default:
                dest = source;
                break;
        }
    }
    toSurface_.convert(under, 0, row, x, count);
}

}  // namespace raster
