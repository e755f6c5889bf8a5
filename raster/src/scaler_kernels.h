// The arithmetic of the scaler's passes (gdi/scaler.h), on plain arrays.
// Values between the passes are int16 channel values times 64.
#pragma once

#include <cstddef>
#include <cstdint>

#include "raster/axis_mapping.h"

namespace raster {

// Rows summed with their weights: out[k] is sum of weights[t] * rows[t][k],
// for k < n, as a value times 64. One row at full weight widens it.
void sumRows(const uint8_t *const *rows, const int16_t *weights, uint32_t taps, size_t n,
             int16_t *out);
// The same for any number of rows, one at a time: accumulate() each row
// into `sums` (zeroed first), then finishSums().
void accumulateRow(const uint8_t *row, int32_t weight, size_t n, int32_t *sums);
void finishSums(const int32_t *sums, size_t n, int16_t *out);

// How the fourth byte of a finished pixel is made: the pixel's bits are
// and-ed with `keep` and or-ed with `fill` (fourth byte in the top 8 bits).
struct FourthByte {
    uint32_t keep = 0xFFFFFFFFu;
    uint32_t fill = 0;
};

// Filters values (`channels` per pixel, the first at source pixel
// `firstColumn`) along the columns: finished pixels of four bytes, or values
// times 64 of four lanes. The input needs 4 readable values past its end.
void filterColumnsToPixels(const int16_t *in, int channels, int firstColumn,
                           const AxisMapping &columns, FourthByte fourth, uint8_t *out);
void filterColumnsToValues(const int16_t *in, int channels, int firstColumn,
                           const AxisMapping &columns, int16_t *out);

// Rows of values times 64 (n values each, n a multiple of 4) weighed into
// finished four-byte pixels.
void combineRows(const int16_t *const *rows, const int16_t *weights, uint32_t taps, size_t n,
                 FourthByte fourth, uint8_t *out);

}  // namespace raster
