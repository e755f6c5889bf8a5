/*
 * Keeps one line of 64-bit running sums, a slot per output pixel and channel, and turns it into
 * averages a band at a time. addRow adds each source row to the sums; on a band's last row
 * finishBand divides them, writes one sink row and zeroes them for the next band. A band's height
 * is worked out from y alone, so a skipped or repeated row would skew its averages.
 */
#include "file/codecs/row_box_reduction.h"

#include <algorithm>

namespace tk {

int32_t boxReductionFactor(int32_t width, int32_t height, const DecodeRequest &request) {
    if (request.reduceToWidth <= 0 && request.reduceToHeight <= 0) return 1;
    // A side not asked for counts as 1, so the other side normally decides: 4000 x 3000 wanted 500
    // wide gives min(2000 / 500, 1500) = 4.
    const int32_t byWidth = width / (2 * std::max(request.reduceToWidth, 1));
    const int32_t byHeight = height / (2 * std::max(request.reduceToHeight, 1));
    // A quotient of 0 becomes 1. At 4096 a box has 2^24 pixels, so 16-bit colour times alpha sums
    // stay below 2^56.
    return std::clamp(std::min(byWidth, byHeight), 1, 1 << 12);
}

RowBoxReduction::RowBoxReduction(BitmapSink &sink, int32_t width, int32_t height, int32_t channels,
                                 bool wideSamples, int32_t factor, bool alphaLast)
    : sink_(sink),
      width_(width),
      height_(height),
      channels_(channels),
      factor_(factor),
      wideSamples_(wideSamples),
      alphaLast_(alphaLast && channels > 1),
      sums_(size_t(reducedSide(width, factor)) * size_t(channels), 0) {}

// Must match the size of sums_, as decodeReduced budgets for it before the reduction exists.
uint64_t RowBoxReduction::workingBytes(int32_t width, int32_t channels, int32_t factor) {
    return uint64_t(reducedSide(width, factor)) * uint64_t(channels) * sizeof(uint64_t);
}

void RowBoxReduction::addRow(int32_t y, const uint8_t *row) {
    if (wideSamples_)
        add(reinterpret_cast<const uint16_t *>(row));
    else
        add(row);
    // With height 10 and factor 4, bands end at rows 3, 7 and 9; the last has 9 % 4 + 1 = 2 rows.
    const bool bandEnds = (y + 1) % factor_ == 0 || y + 1 == height_;
    if (!bandEnds) return;
    uint8_t *out = sink_.row(y / factor_);
    if (wideSamples_)
        finishBand(reinterpret_cast<uint16_t *>(out), y % factor_ + 1);
    else
        finishBand(out, y % factor_ + 1);
}

template <class Sample>
void RowBoxReduction::add(const Sample *row) {
    const int32_t outWidth = reducedSide(width_, factor_);
    for (int32_t outX = 0; outX < outWidth; ++outX) {
        const int32_t first = outX * factor_, last = std::min(first + factor_, width_);
        uint64_t *sum = &sums_[size_t(outX) * size_t(channels_)];
        if (alphaLast_) {
            const int32_t colours = channels_ - 1;
            for (int32_t x = first; x < last; ++x) {
                const Sample *pixel = row + size_t(x) * channels_;
                const uint64_t alpha = pixel[colours];
                for (int32_t c = 0; c < colours; ++c) sum[c] += uint64_t(pixel[c]) * alpha;
                sum[colours] += alpha;
            }
            continue;
        }
        for (int32_t x = first; x < last; ++x)
            for (int32_t c = 0; c < channels_; ++c) sum[c] += row[size_t(x) * channels_ + c];
    }
}

template <class Sample>
void RowBoxReduction::finishBand(Sample *out, int32_t rowsInBand) {
    const int32_t outWidth = reducedSide(width_, factor_);
    for (int32_t outX = 0; outX < outWidth; ++outX) {
        // The right edge box may be narrower; dividing by the full factor would darken it.
        const int32_t columns = std::min(factor_, width_ - outX * factor_);
        const uint64_t count = uint64_t(columns) * uint64_t(rowsInBand);
        uint64_t *sum = &sums_[size_t(outX) * size_t(channels_)];
        Sample *pixel = out + size_t(outX) * channels_;
        if (alphaLast_) {
            // The colour sums are weighted by alpha; their weight is the
            // alpha sum, which also gives the box's mean opacity.
            const int32_t colours = channels_ - 1;
            const uint64_t weight = sum[colours];
            for (int32_t c = 0; c < colours; ++c) {
                // Adding half the divisor rounds to nearest.
                pixel[c] = weight ? Sample((sum[c] + weight / 2) / weight) : Sample(0);
                sum[c] = 0;
            }
            pixel[colours] = Sample((weight + count / 2) / count);
            sum[colours] = 0;
            continue;
        }
        for (int32_t c = 0; c < channels_; ++c) {
            pixel[c] = Sample((sum[c] + count / 2) / count);
            sum[c] = 0;
        }
    }
}

}  // namespace tk
