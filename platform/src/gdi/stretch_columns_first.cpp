/*
 * Stretches a picture by filtering source rows across the columns first and then blending the
 * filtered rows into destination rows. renderColumnsFirst walks the destination rows and asks
 * FilteredRows for each source row its taps name; FilteredRows decodes and filters a row it does
 * not hold and answers repeats from its three slots. Filtered values keep eight fraction bits, so
 * rounding to whole channel values waits until after the vertical blend.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "gdi/stretch_paths.h"

namespace platform_internal {
namespace {

// Source rows filtered along the columns, kept for the few destination rows
// that share them: a box filter shares one row between neighbours, a linear
// one two rows across many.
class FilteredRows {
public:
    FilteredRows(const DibSource &source, const AxisMapping &columns)
        : source_(source), columns_(columns) {
        // The slots and the span are sized once here. A bad_alloc from them reaches renderStretch,
        // which then returns false.
        const size_t values = size_t(columns.destCount) * 3;
        for (Slot &slot : slots_) slot.values.resize(values);
        span_.resize(size_t(columns.sourceMax - columns.sourceMin));
    }

    // Channel values of the row times 256, blue, green, red per pixel.
    const uint16_t *get(int sourceRow) {
        // A hit renews the slot's stamp; a miss overwrites the slot with the oldest one. For
        // requests 4, 5, then 5, 6, then 6, 7, row 7 replaces row 4, while 5 and 6 are filtered
        // once each. The returned pointer is good only until its slot is reused, so the caller
        // uses it up before asking for more rows.
        Slot *victim = &slots_[0];
        for (Slot &slot : slots_) {
            if (slot.row == sourceRow) {
                slot.used = ++clock_;
                return slot.values.data();
            }
            if (slot.used < victim->used) victim = &slot;
        }
        filter(sourceRow, victim->values.data());
        victim->row = sourceRow;
        victim->used = ++clock_;
        return victim->values.data();
    }

private:
    struct Slot {
        // No source row is -1, so an empty slot never matches, and its zero stamp gets it filled
        // before a used slot is replaced.
        int row = -1;
        uint64_t used = 0;
        std::vector<uint16_t> values;
    };

    void filter(int sourceRow, uint16_t *out) {
        const DibLayout &layout = *source_.layout;
        const int first = columns_.sourceMin;
        decodeRow(layout.format, source_.bits + layout.rowOffset(sourceRow), first,
                  columns_.sourceMax - first, span_.data());
        const int n = columns_.destCount;
        const Xrgb *span = span_.data() - first;
        if (columns_.singleTap) {
            for (int i = 0; i < n; ++i) {
                const Xrgb c = span[columns_.tapStart[size_t(i)]];
                // 255 becomes 65280, just what the weighted path below gives at full weight: (255
                // * 16384 + 32) >> 6.
                out[3 * i] = uint16_t(blueOf(c) << 8);
                out[3 * i + 1] = uint16_t(greenOf(c) << 8);
                out[3 * i + 2] = uint16_t(redOf(c) << 8);
            }
            return;
        }
        const uint16_t *weights = columns_.weights.data();
        for (int i = 0; i < n; ++i) {
            const Xrgb *p = span + columns_.tapStart[size_t(i)];
            const uint16_t *w = weights + columns_.weightOffset[size_t(i)];
            const uint32_t taps = columns_.tapCount[size_t(i)];
            uint32_t b = 0, g = 0, r = 0;
            for (uint32_t t = 0; t < taps; ++t) {
                const Xrgb c = p[t];
                b += (c & 0xFF) * w[t];
                g += ((c >> 8) & 0xFF) * w[t];
                r += ((c >> 16) & 0xFF) * w[t];
            }
            // From 8 + 14 fraction bits down to 8.
            constexpr int kShift = kWeightBits - 8;
            constexpr uint32_t kHalf = 1u << (kShift - 1);
            out[3 * i] = uint16_t((b + kHalf) >> kShift);
            out[3 * i + 1] = uint16_t((g + kHalf) >> kShift);
            out[3 * i + 2] = uint16_t((r + kHalf) >> kShift);
        }
    }

    const DibSource &source_;
    const AxisMapping &columns_;
    Slot slots_[3];
    // Holds only columns sourceMin to sourceMax - 1, so element 0 is column sourceMin.
    std::vector<Xrgb> span_;
    uint64_t clock_ = 0;
};

}  // namespace

void renderColumnsFirst(const DibSource &source, Surface &dest, const AxisMapping &columns,
                        const AxisMapping &rows, SpanWriter &writer) {
    const int n = columns.destCount;
    const int x0 = columns.destFirst;
    FilteredRows filtered(source, columns);
    std::vector<uint32_t> sums(static_cast<size_t>(n) * 3);
    std::vector<Xrgb> line(static_cast<size_t>(n));
    const bool direct = writer.direct();
    for (int j = 0; j < rows.destCount; ++j) {
        const int y = rows.destFirst + j;
        const uint32_t taps = rows.tapCount[size_t(j)];
        const uint16_t *weights = rows.weights.data() + rows.weightOffset[size_t(j)];
        const int firstRow = rows.tapStart[size_t(j)];
        std::fill(sums.begin(), sums.end(), 0);
        uint32_t *acc = sums.data();
        for (uint32_t t = 0; t < taps; ++t) {
            const uint16_t *values = filtered.get(firstRow + int(t));
            const uint32_t w = weights[t];
            // With non-negative weights adding up to 16384 a sum is at most 65280 * 16384 =
            // 1069547520, which fits 32 bits with room for the rounding term.
            for (size_t k = 0; k < size_t(n) * 3; ++k) acc[k] += values[k] * w;
        }
        // Values times 256, weighted by 2^14: back to whole channel values.
        constexpr int kShift = 8 + kWeightBits;
        constexpr uint32_t kHalf = 1u << (kShift - 1);
        // With a direct writer the pixels go straight into the surface row; otherwise they are
        // built in line and handed to writer.write.
        Xrgb *out = direct ? reinterpret_cast<Xrgb *>(dest.row(y)) + x0 : line.data();
        for (int i = 0; i < n; ++i) {
            out[i] = makeXrgb((acc[3 * i + 2] + kHalf) >> kShift,
                              (acc[3 * i + 1] + kHalf) >> kShift, (acc[3 * i] + kHalf) >> kShift);
        }
        if (!direct) writer.write(y, x0, n, out);
    }
}

}  // namespace platform_internal
