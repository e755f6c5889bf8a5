// The scaler's three ways through a picture, chosen by the two mappings:
// - one source pixel per destination pixel on both axes: gathered bytes;
// - rows first: the source rows of each destination row are summed, then
//   the sum is filtered along the columns. Best when destination rows take
//   several source rows each, as in shrinking;
// - columns first: each source row is filtered along the columns once and
//   kept while the destination rows that use it are made. Best when
//   destination rows share source rows, as in growing.
//
// The kernels are written here rather than left to pixman because they are
// measurably faster on every filter. Shrinking a 6000 x 4000 24-bit picture
// to 1280 x 853 on one core (bench/compare_paint.py, best of runs): nearest
// 1.2 ms against 3.6 ms for pixman's nearest filter; area average 10.4 ms
// against 159 ms for pixman's separable box convolution; bilinear 5.1 ms
// against 12.5 ms for pixman's bilinear filter; the widened cubic 23.5 ms
// against 1605 ms for pixman's separable cubic convolution.
#include "raster/scaler.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "scaler_kernels.h"

namespace raster {
namespace {

// Source rows the rows-first pass holds at once; more taps than this are
// summed one row at a time.
constexpr uint32_t kHeldRows = kSourceRowsHeld;

FourthByte fourthRule(const ScaleSource &source, const ScaleTarget &target) {
    if (target.keepsFourth() && source.channels() == 4) return FourthByte{};
    return FourthByte{0x00FFFFFFu, uint32_t(target.fourthFill()) << 24};
}

// Where the finished pixels of one destination row go: straight into the
// target, or through a line handed to put(), packed to three bytes when the
// target wants them so.
class RowOutput {
public:
    RowOutput(ScaleTarget &target, const AxisMapping &columns)
        : target_(target),
          x0_(columns.destFirst),
          count_(columns.destCount),
          line_(size_t(columns.destCount) * 4),
          packed_(target.channels() == 3 ? size_t(columns.destCount) * 3 : 0) {}

    // Memory for the four-byte pixels of row y.
    uint8_t *begin(int y) {
        uint8_t *direct = target_.channels() == 4 ? target_.directRow(y) : nullptr;
        direct_ = direct != nullptr;
        return direct ? direct + size_t(x0_) * 4 : line_.data();
    }
    void finish(int y, const uint8_t *pixels) {
        if (direct_) return;
        if (target_.channels() == 3) {
            for (int i = 0; i < count_; ++i)
                std::memcpy(packed_.data() + size_t(i) * 3, pixels + size_t(i) * 4, 3);
            target_.put(y, x0_, count_, packed_.data());
        } else {
            target_.put(y, x0_, count_, pixels);
        }
    }

private:
    ScaleTarget &target_;
    int x0_, count_;
    bool direct_ = false;
    std::vector<uint8_t> line_;
    std::vector<uint8_t> packed_;
};

inline uint32_t gatherPixel(const uint8_t *p, int channels) {
    if (channels == 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// Consecutive pixels to four bytes each. Three-byte pixels are read four
// bytes at a time, all but the last, which may end the memory.
void expandPixels(const uint8_t *in, int channels, int count, FourthByte fourth, uint8_t *out) {
    if (channels == 3) {
        int i = 0;
        for (; i + 1 < count; ++i, in += 3, out += 4) {
            uint32_t v;
            std::memcpy(&v, in, 4);
            v = (v & fourth.keep & 0x00FFFFFFu) | fourth.fill;
            std::memcpy(out, &v, 4);
        }
        if (i < count) {
            const uint32_t v = (gatherPixel(in, 3) & fourth.keep) | fourth.fill;
            std::memcpy(out, &v, 4);
        }
        return;
    }
    for (int i = 0; i < count; ++i, in += 4, out += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        v = (v & fourth.keep) | fourth.fill;
        std::memcpy(out, &v, 4);
    }
}

// The mapped pixels of one row to four bytes each; as above, three-byte
// pixels are read four bytes at a time except the row's last.
template <int kChannels>
void gatherPixels(const uint8_t *row, int first, int span, const int32_t *taps, int count,
                  FourthByte fourth, uint8_t *out) {
    const uint32_t keep = kChannels == 3 ? fourth.keep & 0x00FFFFFFu : fourth.keep;
    const int last = first + span - 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t *p = row + size_t(taps[i] - first) * kChannels;
        uint32_t v;
        if (kChannels == 4 || taps[i] != last)
            std::memcpy(&v, p, 4);
        else
            v = gatherPixel(p, 3);
        v = (v & keep) | fourth.fill;
        std::memcpy(out + size_t(i) * 4, &v, 4);
    }
}

// Nearest: 1.2 ms for the 6000 x 4000 to 1280 x 853 shrink, against 3.6 ms
// for pixman's nearest filter.
bool scaleNearest(ScaleSource &source, const AxisMapping &columns, const AxisMapping &rows,
                  ScaleTarget &target) {
    const int channels = source.channels();
    const FourthByte fourth = fourthRule(source, target);
    const int first = columns.sourceMin;
    const int span = columns.sourceMax - first;
    const int n = columns.destCount;
    RowOutput output(target, columns);
    const uint8_t *previous = nullptr;
    int previousRow = -1;
    for (int j = 0; j < rows.destCount; ++j) {
        const int y = rows.destFirst + j;
        const int sourceRow = rows.tapStart[size_t(j)];
        uint8_t *out = output.begin(y);
        if (sourceRow == previousRow) {
            // Growing repeats source rows: the pixels are those just made.
            if (out != previous) std::memcpy(out, previous, size_t(n) * 4);
        } else {
            const uint8_t *row = source.row(sourceRow, first, span);
            if (!row) return false;
            if (columns.identity && channels == 4 && fourth.keep == 0xFFFFFFFFu) {
                std::memcpy(out, row, size_t(n) * 4);
            } else if (columns.identity) {
                expandPixels(row, channels, n, fourth, out);
            } else {
                if (channels == 3)
                    gatherPixels<3>(row, first, span, columns.tapStart.data(), n, fourth, out);
                else
                    gatherPixels<4>(row, first, span, columns.tapStart.data(), n, fourth, out);
            }
            previous = out;
            previousRow = sourceRow;
        }
        output.finish(y, out);
    }
    return true;
}

// Shrinking with the box filter: 10.4 ms for the 6000 x 4000 to 1280 x 853
// shrink, against 159 ms for pixman's separable box convolution.
bool scaleRowsFirst(ScaleSource &source, const AxisMapping &columns, const AxisMapping &rows,
                    ScaleTarget &target) {
    const int channels = source.channels();
    const FourthByte fourth = fourthRule(source, target);
    const int first = columns.sourceMin;
    const int span = columns.sourceMax - first;
    const size_t values = size_t(span) * size_t(channels);
    // Four readable values past the end: a pixel's lanes are read as four.
    std::vector<int16_t> summed(values + 4, 0);
    std::vector<int32_t> sums(rows.maxTaps > kHeldRows ? values : 0);
    RowOutput output(target, columns);
    const uint8_t *previous = nullptr;
    int previousRow = -1;
    for (int j = 0; j < rows.destCount; ++j) {
        const int y = rows.destFirst + j;
        const uint32_t taps = rows.tapCount[size_t(j)];
        const int16_t *weights = rows.weights.data() + rows.weightOffset[size_t(j)];
        const int firstRow = rows.tapStart[size_t(j)];
        uint8_t *out = output.begin(y);
        if (taps == 1 && firstRow == previousRow) {
            if (out != previous) std::memcpy(out, previous, size_t(columns.destCount) * 4);
            output.finish(y, out);
            continue;
        }
        if (taps <= kHeldRows) {
            const uint8_t *held[kHeldRows];
            for (uint32_t t = 0; t < taps; ++t) {
                held[t] = source.row(firstRow + int(t), first, span);
                if (!held[t]) return false;
            }
            sumRows(held, weights, taps, values, summed.data());
        } else {
            std::fill(sums.begin(), sums.end(), 0);
            for (uint32_t t = 0; t < taps; ++t) {
                const uint8_t *row = source.row(firstRow + int(t), first, span);
                if (!row) return false;
                accumulateRow(row, weights[t], values, sums.data());
            }
            finishSums(sums.data(), values, summed.data());
        }
        filterColumnsToPixels(summed.data(), channels, first, columns, fourth, out);
        previous = out;
        previousRow = taps == 1 ? firstRow : -1;
        output.finish(y, out);
    }
    return true;
}

// Source rows filtered along the columns, kept for the destination rows
// that share them.
class FilteredRows {
public:
    FilteredRows(ScaleSource &source, const AxisMapping &columns, uint32_t slots)
        : source_(source), columns_(columns), slots_(slots) {
        const int span = columns.sourceMax - columns.sourceMin;
        widened_.assign(size_t(span) * size_t(source.channels()) + 4, 0);
        for (Slot &slot : slots_) slot.values.assign(size_t(columns.destCount) * 4, 0);
    }

    // Values times 64 of source row `row`, four lanes a pixel; null when the
    // source cannot give the row.
    const int16_t *get(int row) {
        Slot *victim = &slots_[0];
        for (Slot &slot : slots_) {
            if (slot.row == row) {
                slot.used = ++clock_;
                return slot.values.data();
            }
            if (slot.used < victim->used) victim = &slot;
        }
        const int first = columns_.sourceMin;
        const uint8_t *bytes = source_.row(row, first, columns_.sourceMax - first);
        if (!bytes) return nullptr;
        const int16_t full = int16_t(kWeightOne);
        sumRows(&bytes, &full, 1, widened_.size() - 4, widened_.data());
        filterColumnsToValues(widened_.data(), source_.channels(), first, columns_,
                              victim->values.data());
        victim->row = row;
        victim->used = ++clock_;
        return victim->values.data();
    }

private:
    struct Slot {
        int row = -1;
        uint64_t used = 0;
        std::vector<int16_t> values;
    };
    ScaleSource &source_;
    const AxisMapping &columns_;
    std::vector<Slot> slots_;
    std::vector<int16_t> widened_;
    uint64_t clock_ = 0;
};

bool scaleColumnsFirst(ScaleSource &source, const AxisMapping &columns, const AxisMapping &rows,
                       ScaleTarget &target) {
    const FourthByte fourth = fourthRule(source, target);
    FilteredRows filtered(source, columns, rows.maxTaps + 1);
    RowOutput output(target, columns);
    std::vector<const int16_t *> held(rows.maxTaps);
    const size_t values = size_t(columns.destCount) * 4;
    for (int j = 0; j < rows.destCount; ++j) {
        const int y = rows.destFirst + j;
        const uint32_t taps = rows.tapCount[size_t(j)];
        const int16_t *weights = rows.weights.data() + rows.weightOffset[size_t(j)];
        const int firstRow = rows.tapStart[size_t(j)];
        for (uint32_t t = 0; t < taps; ++t) {
            held[t] = filtered.get(firstRow + int(t));
            if (!held[t]) return false;
        }
        uint8_t *out = output.begin(y);
        combineRows(held.data(), weights, taps, values, fourth, out);
        output.finish(y, out);
    }
    return true;
}

}  // namespace

uint8_t *DecodedRows::next(size_t bytes) {
    std::vector<uint8_t> &buffer = buffers_[next_];
    next_ = (next_ + 1) % kSourceRowsHeld;
    try {
        if (buffer.size() < bytes) buffer.resize(bytes);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    return buffer.data();
}

bool scaleRows(ScaleSource &source, const AxisMapping &columns, const AxisMapping &rows,
               ScaleTarget &target) {
    if (columns.destCount == 0 || rows.destCount == 0) return true;
    try {
        if (columns.singleTap && rows.singleTap) return scaleNearest(source, columns, rows, target);
        const int rowSpan = rows.sourceMax - rows.sourceMin;
        const bool growing = rows.filter == AxisFilter::Linear ||
                             rows.filter == AxisFilter::Cubic || rows.filter == AxisFilter::Lanczos;
        // The filtered-row cache holds every row one destination row needs;
        // growing needs few.
        if (growing && !rows.singleTap && rowSpan < rows.destCount && rows.maxTaps <= kHeldRows)
            return scaleColumnsFirst(source, columns, rows, target);
        return scaleRowsFirst(source, columns, rows, target);
    } catch (const std::bad_alloc &) {
        return false;
    }
}

}  // namespace raster
