// How the pixels of one destination axis take their colour from the source
// along that axis: the source pixels each destination pixel reads, with
// their weights. Painting is separable, so a stretch is two such mappings.
#pragma once

#include <cstdint>
#include <vector>

namespace platform_internal {

enum class AxisFilter {
    Nearest,  // the source pixel under the destination pixel's centre
    Box,      // the average of the source area the pixel covers (shrinking)
    Linear,   // the two source pixels around its centre (growing)
};

// Weights of one destination pixel add up to this.
constexpr int kWeightBits = 14;
constexpr uint32_t kWeightOne = 1u << kWeightBits;

struct AxisRequest {
    // The destination interval runs from destStart over destExtent pixels
    // (negative: towards lower coordinates, which mirrors the picture).
    int64_t destStart = 0;
    int64_t destExtent = 0;
    // The source edge shown at destStart, and the signed source extent shown
    // over the destination interval.
    int64_t sourceStart = 0;
    int64_t sourceExtent = 0;
    int sourceLength = 0;  // the DIB's size along the axis
    int destLength = 0;    // the surface's size along the axis
};

struct AxisMapping {
    // Destination pixels destFirst .. destFirst + destCount - 1 are painted;
    // the others lie outside the surface or show no source pixel.
    int destFirst = 0;
    int destCount = 0;
    // Per painted pixel, its first source pixel, number of taps and the
    // offset of its weights.
    std::vector<int32_t> tapStart;
    std::vector<uint32_t> tapCount;
    std::vector<uint32_t> weightOffset;
    std::vector<uint16_t> weights;
    int sourceMin = 0;  // source pixels sourceMin .. sourceMax - 1 are read
    int sourceMax = 0;
    AxisFilter filter = AxisFilter::Nearest;
    bool singleTap = true;  // every pixel reads one source pixel at full weight
    bool identity = true;   // ... and they are consecutive, ascending
};

// Builds the mapping; false only when memory runs out. Source pixels
// outside both the DIB and the requested source interval are never read.
bool buildAxisMapping(const AxisRequest &request, AxisFilter filter, AxisMapping &mapping);

// The filter HALFTONE asks for along an axis of these extents.
AxisFilter halftoneFilter(int64_t sourceExtent, int64_t destExtent);

}  // namespace platform_internal
