// How the pixels of one destination axis take their colour from the source
// along that axis: the source pixels each destination pixel reads, with
// their weights. Scaling is separable, so a stretch is two such mappings.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace raster {

enum class AxisFilter {
    Nearest,  // the source pixel under the destination pixel's centre
    Box,      // the average of the source area the pixel covers (shrinking)
    Linear,   // the two source pixels around its centre (growing)
    Cubic,    // a cubic convolution (a = -0.5), widened by the shrink factor
    Lanczos,  // a windowed sinc of three lobes, widened by the shrink factor
};

// Weights of one destination pixel add up to this.
constexpr int kWeightBits = 14;
constexpr int32_t kWeightOne = 1 << kWeightBits;

struct AxisRequest {
    // The destination interval runs from destStart over destExtent pixels
    // (negative: towards lower coordinates, which mirrors the picture).
    int64_t destStart = 0;
    int64_t destExtent = 0;
    // The source edge shown at destStart, and the signed source extent shown
    // over the destination interval.
    int64_t sourceStart = 0;
    int64_t sourceExtent = 0;
    int sourceLength = 0;  // the source's size along the axis
    int destLength = 0;    // the target's size along the axis
    // Source pixels outside [sourceClipLo, sourceClipHi) are never read, and
    // destination pixels outside [destClipLo, destClipHi) never painted, on
    // top of the two lengths.
    int64_t sourceClipLo = std::numeric_limits<int64_t>::min();
    int64_t sourceClipHi = std::numeric_limits<int64_t>::max();
    int64_t destClipLo = std::numeric_limits<int64_t>::min();
    int64_t destClipHi = std::numeric_limits<int64_t>::max();
};

struct AxisMapping {
    // Destination pixels destFirst .. destFirst + destCount - 1 are painted;
    // the others lie outside the target or show no source pixel.
    int destFirst = 0;
    int destCount = 0;
    // Per painted pixel, its first source pixel, number of taps and the
    // offset of its weights. Cubic and Lanczos weights may be negative.
    std::vector<int32_t> tapStart;
    std::vector<uint32_t> tapCount;
    std::vector<uint32_t> weightOffset;
    std::vector<int16_t> weights;
    int sourceMin = 0;  // source pixels sourceMin .. sourceMax - 1 are read
    int sourceMax = 0;
    uint32_t maxTaps = 0;  // the largest tapCount
    AxisFilter filter = AxisFilter::Nearest;
    bool singleTap = true;  // every pixel reads one source pixel at full weight
    bool identity = true;   // ... and they are consecutive, ascending
};

// Builds the mapping; false only when memory runs out. Source pixels
// outside the source, the requested source interval and the source clip are
// never read.
bool buildAxisMapping(const AxisRequest &request, AxisFilter filter, AxisMapping &mapping);

// The filter of resampling along an axis of these extents: area averaging
// when shrinking, linear interpolation when growing, one pixel per pixel at
// equal extents. HALFTONE stretching asks for the same.
AxisFilter resampleFilter(int64_t sourceExtent, int64_t destExtent);
// Cubic convolution, except at equal extents (one pixel per pixel).
AxisFilter bicubicFilter(int64_t sourceExtent, int64_t destExtent);
// Lanczos (three lobes), except at equal extents (one pixel per pixel).
AxisFilter lanczosFilter(int64_t sourceExtent, int64_t destExtent);

}  // namespace raster
