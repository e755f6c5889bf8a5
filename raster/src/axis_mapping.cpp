/*
 * Works out, for one axis of a stretch, which source pixels each destination pixel reads and with
 * what fixed-point weights. MappingBuilder first normalises the request so that destination
 * coordinates ascend, and cuts both intervals to their clips. buildAxisMapping then walks the
 * destination pixels in order, has the chosen filter fill a reused Taps, and appends the result to
 * the mapping's flat arrays. Positions are exact 128-bit fractions until a filter that needs real
 * numbers turns them into doubles. The flags gathered on the way tell whether the axis is a plain
 * copy.
 */
#include "raster/axis_mapping.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace raster {
namespace {

using Wide = __int128;

// Integer division truncates towards zero, which would put a position just left of the source into
// pixel 0. The correction makes -1 / 4 give -1, so nearest() can reject it.
int64_t floorDiv(Wide numerator, Wide denominator) {
    Wide q = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --q;
    return int64_t(q);
}

// What one destination pixel reads: consecutive source pixels from start on, one weight for each.
struct Taps {
    int64_t start = 0;
    std::vector<int16_t> weights;
};

// The cubic convolution kernel with a = -0.5: interpolating (1 at 0, 0 at
// the other whole numbers), with small negative lobes that keep edges sharp.
double cubicKernel(double x) {
    constexpr double a = -0.5;
    x = std::fabs(x);
    if (x < 1) return ((a + 2) * x - (a + 3)) * x * x + 1;
    if (x < 2) return ((a * x - 5 * a) * x + 8 * a) * x - 4 * a;
    return 0;
}

// The Lanczos kernel of three lobes: sinc(x) sinc(x / 3) inside |x| < 3.
// Its wider reach and flatter pass band keep more of a photo's detail than
// the cubic when a picture is reduced by a factor near one, as what is left
// after a decoder's own reduction is.
double lanczosKernel(double x) {
    constexpr double lobes = 3;
    constexpr double pi = 3.14159265358979323846;
    x = std::fabs(x);
    // The formula below would divide zero by zero at the centre, where its limit is 1.
    if (x < 1e-9) return 1;
    if (x >= lobes) return 0;
    const double px = pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

// Turns real weights into fixed-point ones that add up to kWeightOne
// exactly: each weight is the step between rounded running totals.
void quantizeWeights(const std::vector<double> &real, double total, Taps &taps) {
    taps.weights.clear();
    double running = 0;
    int32_t given = 0;
    for (size_t i = 0; i < real.size(); ++i) {
        running += real[i];
        int32_t upTo = int32_t(std::lround(running / total * kWeightOne));
        if (i + 1 == real.size()) upTo = kWeightOne;
        taps.weights.push_back(int16_t(upTo - given));
        given = upTo;
    }
}

class MappingBuilder {
public:
    explicit MappingBuilder(const AxisRequest &request) {
        d0_ = request.destStart;
        int64_t d1 = request.destStart + request.destExtent;
        a_ = request.sourceStart;
        int64_t b = request.sourceStart + request.sourceExtent;
        // A negative destination extent is turned round together with its source ends, leaving the
        // mirroring in the sign of extent_. Start 10 and extent -4 over source 0 to 8 become d0_
        // 6, a_ 8, span_ 4 and extent_ -8, so destination pixel 6 has its centre at source 7.
        if (d1 < d0_) {
            std::swap(d0_, d1);
            std::swap(a_, b);
        }
        span_ = d1 - d0_;
        extent_ = b - a_;
        // The source interval may itself run backwards, hence the min and max of its ends. Both
        // clips are half-open, and an empty overlap shows as lo >= hi.
        clipLo_ = std::max<int64_t>({0, request.sourceClipLo, std::min(a_, b)});
        clipHi_ = std::min<int64_t>({request.sourceLength, request.sourceClipHi, std::max(a_, b)});
        destLo_ = std::max<int64_t>({0, request.destClipLo, d0_});
        destHi_ = std::min<int64_t>({request.destLength, request.destClipHi, d1});
    }

    bool empty() const { return span_ <= 0 || clipLo_ >= clipHi_ || destLo_ >= destHi_; }
    int64_t destLo() const { return destLo_; }
    int64_t destHi() const { return destHi_; }

    // The source position of a destination position, exactly, as a fraction
    // with the denominator 2 * span.
    Wide sourceNumerator(int64_t dest, bool centre) const {
        const Wide offset = Wide(2) * (dest - d0_) + (centre ? 1 : 0);
        return Wide(2) * a_ * span_ + offset * extent_;
    }
    Wide denominator() const { return Wide(2) * span_; }
    double sourceAt(int64_t dest, bool centre) const {
        return double(sourceNumerator(dest, centre)) / double(denominator());
    }

    // Three source pixels over two destination pixels put the centres at 3/4 and 9/4, so pixels 0
    // and 2 are read and pixel 1 is skipped.
    bool nearest(int64_t dest, Taps &taps) const {
        const int64_t s = floorDiv(sourceNumerator(dest, true), denominator());
        if (s < clipLo_ || s >= clipHi_) return false;
        taps.start = s;
        taps.weights.assign(1, int16_t(kWeightOne));
        return true;
    }

    // Five source pixels over two make destination pixel 0 cover 0 to 2.5: the covered lengths 1,
    // 1 and 0.5 become the weights 6554, 6553 and 3277. Dividing by the clipped length keeps
    // pixels at the edge of the interval at full brightness.
    bool box(int64_t dest, Taps &taps) {
        double lo = sourceAt(dest, false);
        double hi = sourceAt(dest + 1, false);
        if (hi < lo) std::swap(lo, hi);
        lo = std::max(lo, double(clipLo_));
        hi = std::min(hi, double(clipHi_));
        if (!(hi > lo)) return false;
        const int64_t first = int64_t(std::floor(lo));
        const int64_t last = std::min<int64_t>(int64_t(std::ceil(hi)), clipHi_);  // exclusive
        std::vector<double> &covered = real_;
        covered.clear();
        for (int64_t i = first; i < last; ++i)
            covered.push_back(std::min(hi, double(i + 1)) - std::max(lo, double(i)));
        quantizeWeights(covered, hi - lo, taps);
        taps.start = first;
        trimZeroWeights(taps);
        return !taps.weights.empty();
    }

    bool linear(int64_t dest, Taps &taps) const {
        const double centre = sourceAt(dest, true);
        if (centre < double(clipLo_) || centre >= double(clipHi_)) return false;
        // Source pixel i has its centre at i + 0.5, so the shift makes the whole part the left
        // neighbour and the fraction the right one's share. With two source pixels over four,
        // destination pixel 1 lies at 0.75 and gets the weights 12288 and 4096.
        const double t = centre - 0.5;
        const int64_t left = int64_t(std::floor(t));
        const uint32_t rightWeight = uint32_t(std::lround((t - double(left)) * kWeightOne));
        const int64_t a = std::clamp<int64_t>(left, clipLo_, clipHi_ - 1);
        const int64_t b = std::clamp<int64_t>(left + 1, clipLo_, clipHi_ - 1);
        taps.weights.clear();
        // At the edges both neighbours clamp to the same pixel, and a share may round to nothing
        // or to the whole. One full tap is stored then, so that no zero weight is kept and
        // singleTap can hold.
        if (a == b || rightWeight == 0) {
            taps.start = a;
            taps.weights.push_back(int16_t(kWeightOne));
        } else if (rightWeight >= uint32_t(kWeightOne)) {
            taps.start = b;
            taps.weights.push_back(int16_t(kWeightOne));
        } else {
            taps.start = a;
            taps.weights.push_back(int16_t(kWeightOne - int32_t(rightWeight)));
            taps.weights.push_back(int16_t(rightWeight));
        }
        return true;
    }

    // The kernel is widened by the shrink factor, so that shrinking averages
    // every source pixel under it instead of skipping some. Taps outside the
    // source interval are left out and the others weighed up, so edges keep
    // their brightness.
    bool cubic(int64_t dest, Taps &taps) { return convolve(dest, cubicKernel, 2, taps); }
    bool lanczos(int64_t dest, Taps &taps) { return convolve(dest, lanczosKernel, 3, taps); }

private:
    // A kernel reaching `radius` source pixels each side, widened by the
    // shrink factor.
    bool convolve(int64_t dest, double (*kernel)(double), double radius, Taps &taps) {
        const double centre = sourceAt(dest, true);
        if (centre < double(clipLo_) || centre >= double(clipHi_)) return false;
        // Growing leaves the kernel at its natural width. Shrinking 8 to 4 gives 2, so the cubic
        // reaches 4 source pixels each side.
        const double widen = std::max(1.0, std::fabs(double(extent_)) / double(span_));
        const double reach = radius * widen;
        // The range may include a pixel beyond the kernel's reach, where the weight is 0 and is
        // trimmed below. Clamping to the clip comes before the total is summed, which is what
        // shares the missing weight among the remaining taps.
        const int64_t first = std::max<int64_t>(clipLo_, int64_t(std::floor(centre - reach - 0.5)));
        const int64_t last =
            std::min<int64_t>(clipHi_, int64_t(std::ceil(centre + reach - 0.5)) + 1);
        std::vector<double> &real = real_;
        real.clear();
        double total = 0;
        for (int64_t i = first; i < last; ++i) {
            const double w = kernel((double(i) + 0.5 - centre) / widen);
            real.push_back(w);
            total += w;
        }
        taps.start = first;
        quantizeWeights(real, total, taps);
        trimZeroWeights(taps);
        return !taps.weights.empty();
    }

    // Weights of 0, 16384, 0 from pixel 4 become the single tap 16384 at pixel 5. Zeros between
    // other weights stay, as the taps must be consecutive.
    static void trimZeroWeights(Taps &taps) {
        size_t front = 0;
        while (front < taps.weights.size() && taps.weights[front] == 0) ++front;
        size_t back = taps.weights.size();
        while (back > front && taps.weights[back - 1] == 0) --back;
        taps.weights = std::vector<int16_t>(taps.weights.begin() + long(front),
                                            taps.weights.begin() + long(back));
        taps.start += int64_t(front);
    }

    int64_t d0_ = 0, a_ = 0, span_ = 0, extent_ = 0;
    int64_t clipLo_ = 0, clipHi_ = 0, destLo_ = 0, destHi_ = 0;
    // Kept between pixels to reuse its storage; box() and convolve() clear it before filling it.
    std::vector<double> real_;  // unquantized weights of the pixel at hand
};

}  // namespace

// Extents are compared by size alone, so a mirrored axis of equal length still reads one pixel per
// pixel.
AxisFilter resampleFilter(int64_t sourceExtent, int64_t destExtent) {
    const int64_t source = sourceExtent < 0 ? -sourceExtent : sourceExtent;
    const int64_t dest = destExtent < 0 ? -destExtent : destExtent;
    if (source > dest) return AxisFilter::Box;
    if (source < dest) return AxisFilter::Linear;
    return AxisFilter::Nearest;
}

AxisFilter bicubicFilter(int64_t sourceExtent, int64_t destExtent) {
    const int64_t source = sourceExtent < 0 ? -sourceExtent : sourceExtent;
    const int64_t dest = destExtent < 0 ? -destExtent : destExtent;
    return source == dest ? AxisFilter::Nearest : AxisFilter::Cubic;
}

AxisFilter lanczosFilter(int64_t sourceExtent, int64_t destExtent) {
    const int64_t source = sourceExtent < 0 ? -sourceExtent : sourceExtent;
    const int64_t dest = destExtent < 0 ? -destExtent : destExtent;
    return source == dest ? AxisFilter::Nearest : AxisFilter::Lanczos;
}

bool buildAxisMapping(const AxisRequest &request, AxisFilter filter, AxisMapping &mapping) {
    mapping = AxisMapping();
    mapping.filter = filter;
    MappingBuilder builder(request);
    // Nothing to paint counts as success, with destCount left at 0. Returning here also keeps a
    // zero span from becoming a denominator.
    if (request.destExtent == 0 || request.sourceExtent == 0 || builder.empty()) return true;
    try {
        Taps taps;
        int64_t previousEnd = 0;
        for (int64_t d = builder.destLo(); d < builder.destHi(); ++d) {
            bool painted = false;
            switch (filter) {
                case AxisFilter::Nearest:
                    painted = builder.nearest(d, taps);
                    break;
                case AxisFilter::Box:
                    painted = builder.box(d, taps);
                    break;
                case AxisFilter::Linear:
                    painted = builder.linear(d, taps);
                    break;
                case AxisFilter::Cubic:
                    painted = builder.cubic(d, taps);
                    break;
                case AxisFilter::Lanczos:
                    painted = builder.lanczos(d, taps);
                    break;
            }
            if (!painted) {
                // The painted pixels are one run: the mapping is monotonic
                // and the source interval is one piece.
                if (mapping.destCount > 0) break;
                continue;
            }
            // The first painted pixel seeds the source range; starting from the default 0 would
            // hold sourceMin at 0.
            if (mapping.destCount == 0) {
                mapping.destFirst = int(d);
                mapping.sourceMin = int(taps.start);
                mapping.sourceMax = int(taps.start);
            }
            const int64_t end = taps.start + int64_t(taps.weights.size());
            if (taps.weights.size() != 1) mapping.singleTap = false;
            // A repeated, skipped or descending source pixel breaks the chain of starts and ends,
            // so mirrored axes are not identities.
            if (mapping.destCount > 0 && taps.start != previousEnd) mapping.identity = false;
            previousEnd = end;
            mapping.sourceMin = std::min(mapping.sourceMin, int(taps.start));
            mapping.sourceMax = std::max(mapping.sourceMax, int(end));
            mapping.maxTaps = std::max(mapping.maxTaps, uint32_t(taps.weights.size()));
            mapping.tapStart.push_back(int32_t(taps.start));
            mapping.tapCount.push_back(uint32_t(taps.weights.size()));
            // Must be read before the weights are appended, while the size is still the index of
            // this pixel's first weight.
            mapping.weightOffset.push_back(uint32_t(mapping.weights.size()));
            mapping.weights.insert(mapping.weights.end(), taps.weights.begin(), taps.weights.end());
            mapping.destCount++;
        }
    } catch (const std::bad_alloc &) {
        // Drops the half-built arrays, so a failed call leaves an empty mapping.
        mapping = AxisMapping();
        return false;
    }
    // Averaging pairs reads from 0, 2, 4 and so on, each start meeting the previous end, so the
    // chain test alone would take it for an identity.
    if (!mapping.singleTap) mapping.identity = false;
    return true;
}

}  // namespace raster
