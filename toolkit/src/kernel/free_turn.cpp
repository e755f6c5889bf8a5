// Turns by any angle: each destination pixel takes the source pixel under
// its centre (nearest neighbour), or the fill where the turned picture does
// not reach (clear, in a picture with alpha).
#include <cmath>
#include <cstring>

#include "kernel/geometry.h"
#include "kernel/pixel_rows.h"

namespace tk {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Source positions in fixed point with 32 fractional bits: sides of at most
// 65535 pixels leave ample room in 64 bits, and stepping along a row adds
// no more than a millionth of a pixel of error.
constexpr double kOne = 4294967296.0;

double radians(int32_t angle) { return double(angle) / 100.0 * kPi / 180.0; }

// Exact values at the quarter turns, so that pixel centres land exactly on
// pixel centres there (the library's cos(pi / 2) is 6e-17, not 0).
void cosineAndSine(int32_t angle, double *cosine, double *sine) {
    static const double kQuarters[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    if (angle % 9000 == 0) {
        const int32_t quarter = ((angle / 9000) % 4 + 4) % 4;
        *cosine = kQuarters[quarter][0];
        *sine = kQuarters[quarter][1];
        return;
    }
    *cosine = std::cos(radians(angle));
    *sine = std::sin(radians(angle));
}

// Where the centre of destination pixel (0, y) falls in the source, and how
// far that moves for each pixel to the right.
struct RowWalk {
    int64_t x, y, stepX, stepY;
};

struct Mapping {
    double cosine, sine;
    double srcCentreX, srcCentreY, dstCentreX, dstCentreY;

    RowWalk row(int32_t y) const {
        // The destination point relative to its centre, turned back by the
        // angle (y grows downwards, so a clockwise turn on screen is the
        // usual rotation of the plane).
        const double dx = 0.5 - dstCentreX, dy = double(y) + 0.5 - dstCentreY;
        const double sx = cosine * dx + sine * dy + srcCentreX;
        const double sy = -sine * dx + cosine * dy + srcCentreY;
        return RowWalk{int64_t(std::floor(sx * kOne)), int64_t(std::floor(sy * kOne)),
                       int64_t(std::llround(cosine * kOne)), int64_t(std::llround(-sine * kOne))};
    }
};

template <size_t N>
void turnPixels(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, int32_t dstWidth,
                int32_t dstHeight, const Mapping &mapping, const uint8_t *fill) {
    for (int32_t y = 0; y < dstHeight; ++y) {
        RowWalk walk = mapping.row(y);
        uint8_t *out = dst.row(y);
        for (int32_t x = 0; x < dstWidth;
             ++x, out += N, walk.x += walk.stepX, walk.y += walk.stepY) {
            // Arithmetic shifts round towards minus infinity: -0.5 is outside.
            const int64_t sx = walk.x >> 32, sy = walk.y >> 32;
            if (sx >= 0 && sy >= 0 && sx < srcWidth && sy < srcHeight)
                std::memcpy(out, src.row(int32_t(sy)) + size_t(sx) * N, N);
            else
                std::memcpy(out, fill, N);
        }
    }
}

void turnIndices(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, int32_t dstWidth,
                 int32_t dstHeight, int32_t bpp, const Mapping &mapping, uint32_t fill) {
    for (int32_t y = 0; y < dstHeight; ++y) {
        RowWalk walk = mapping.row(y);
        uint8_t *out = dst.row(y);
        for (int32_t x = 0; x < dstWidth; ++x, walk.x += walk.stepX, walk.y += walk.stepY) {
            const int64_t sx = walk.x >> 32, sy = walk.y >> 32;
            const bool inside = sx >= 0 && sy >= 0 && sx < srcWidth && sy < srcHeight;
            putIndex(out, x, bpp, inside ? indexAt(src.row(int32_t(sy)), int32_t(sx), bpp) : fill);
        }
    }
}

}  // namespace

void turnedSize(int32_t width, int32_t height, int32_t angle, int32_t *turnedWidth,
                int32_t *turnedHeight) {
    double c = 0, s = 0;
    cosineAndSine(angle, &c, &s);
    c = std::fabs(c);
    s = std::fabs(s);
    // A hair below the exact bound still counts as that many pixels.
    const double w = std::ceil(double(width) * c + double(height) * s - 1e-6);
    const double h = std::ceil(double(width) * s + double(height) * c - 1e-6);
    *turnedWidth = int32_t(w < 1 ? 1 : w);
    *turnedHeight = int32_t(h < 1 ? 1 : h);
}

void turnFree(RowView src, int32_t srcWidth, int32_t srcHeight, RowView dst, int32_t dstWidth,
              int32_t dstHeight, int32_t angle, const FillPattern &fill) {
    Mapping mapping{0, 0, srcWidth / 2.0, srcHeight / 2.0, dstWidth / 2.0, dstHeight / 2.0};
    cosineAndSine(angle, &mapping.cosine, &mapping.sine);
    const int32_t bpp = fill.bitsPerPixel;
    if (bpp == 8) {
        const uint8_t index = uint8_t(fill.index);
        return turnPixels<1>(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, mapping, &index);
    }
    switch (bpp) {
        case 16:
            return turnPixels<2>(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, mapping,
                                 fill.bytes);
        case 24:
            return turnPixels<3>(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, mapping,
                                 fill.bytes);
        case 32: {
            // A picture with alpha is clear where the turned picture does
            // not reach (the fill's colour at alpha 0): laid over anything,
            // its new corners show what lies under them.
            uint8_t clear[4];
            std::memcpy(clear, fill.bytes, 4);
            clear[3] = 0;
            return turnPixels<4>(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, mapping,
                                 clear);
        }
        case 48:
            return turnPixels<6>(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, mapping,
                                 fill.bytes);
        case 64: {
            uint8_t clear[8];
            std::memcpy(clear, fill.bytes, 8);
            clear[6] = clear[7] = 0;
            return turnPixels<8>(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, mapping,
                                 clear);
        }
        default:
            return turnIndices(src, srcWidth, srcHeight, dst, dstWidth, dstHeight, bpp, mapping,
                               fill.index);
    }
}

}  // namespace tk
