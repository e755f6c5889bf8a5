/*
 * Reduces a picture to a small palette in two steps that share the ChosenPalette result. The first
 * counts distinct colours and, when there are too many, settles on black and white or builds a
 * palette from a colour histogram. The second writes palette indices: by plain lookup when the
 * palette is exact, otherwise by diffusing the error of each pixel to its neighbours. Both steps
 * read the source row by row as 8-bit BGRA and ignore alpha. The gray mapping needs no palette and
 * also does the work for the black and white case.
 */
#include "kernel/quantize.h"

#include <algorithm>
#include <cstring>

#include "kernel/pixel_rows.h"
#include "nearest_color.h"

namespace tk {

namespace {

// Alpha is left out, so the top byte is zero and a packed colour can never equal ColorTable's
// kEmpty.
inline uint32_t packColor(const uint8_t *bgra) {
    return uint32_t(bgra[0]) | (uint32_t(bgra[1]) << 8) | (uint32_t(bgra[2]) << 16);
}

// A small open-addressing set of 24-bit colours with their palette index;
// it only ever holds up to 257 colours.
class ColorTable {
public:
    ColorTable() { std::fill(std::begin(keys_), std::end(keys_), kEmpty); }

    // Index of the colour, inserting it with the next index when absent.
    uint32_t insert(uint32_t color) {
        // Linear probing: a collision moves on to the next slot, wrapping at the end. The loop
        // ends because the table stays far from full.
        uint32_t slot = hash(color);
        while (keys_[slot] != kEmpty && keys_[slot] != color) slot = (slot + 1) & kMask;
        if (keys_[slot] == kEmpty) {
            keys_[slot] = color;
            // Indices follow the order of first insertion, which mapToPalette relies on to get
            // palette positions back.
            values_[slot] = count_++;
        }
        return values_[slot];
    }
    uint32_t find(uint32_t color) const {
        uint32_t slot = hash(color);
        while (keys_[slot] != kEmpty && keys_[slot] != color) slot = (slot + 1) & kMask;
        // A colour that was not inserted gives 0, the same as the first entry, so callers must
        // look up known colours.
        return keys_[slot] == kEmpty ? 0 : values_[slot];
    }
    uint32_t size() const { return count_; }

private:
    static constexpr uint32_t kSlots = 1024;
    // Works as a wrap-around mask because kSlots is a power of two.
    static constexpr uint32_t kMask = kSlots - 1;
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    // The product wraps at 32 bits and its top 10 bits choose one of 1024 slots. The shift of 22
    // is tied to kSlots and must change with it.
    static uint32_t hash(uint32_t color) { return (color * 2654435761u) >> 22; }
    uint32_t keys_[kSlots];
    uint32_t values_[kSlots] = {};
    uint32_t count_ = 0;
};

// Reads src's rows top first as 8-bit BGRA.
class RowReader {
public:
    RowReader(const struct_TK_Bitmap *src, const BitmapMemory *memory)
        : src_(src), memory_(memory), row_(size_t(src->Width) * 4) {}
    // The returned row stays valid until the next read, which overwrites the same buffer.
    const uint8_t *read(int32_t y) {
        // The cast is there for displayRow's parameter type; the row is passed on for reading.
        readSpanBGRA(src_, memory_, displayRow(src_, const_cast<BitmapMemory *>(memory_), y), 0,
                     src_->Width, row_.data());
        return row_.data();
    }

private:
    const struct_TK_Bitmap *src_;
    const BitmapMemory *memory_;
    std::vector<uint8_t> row_;
};

// Distinct colours of the picture, or an empty list when there are more
// than maxColors.
std::vector<RGBQUAD> distinctColors(const struct_TK_Bitmap *src, const BitmapMemory *memory,
                                    uint32_t maxColors) {
    ColorTable table;
    std::vector<RGBQUAD> colors;
    RowReader reader(src, memory);
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t *row = reader.read(y);
        for (int32_t x = 0; x < src->Width; ++x) {
            const uint8_t *p = row + size_t(x) * 4;
            const uint32_t before = table.size();
            table.insert(packColor(p));
            // An unchanged size means the colour was already known. This keeps the list in step
            // with the table, so a colour's position equals its index.
            if (table.size() == before) continue;
            // The first colour beyond the limit ends the scan, so a picture rich in colours is
            // usually left early.
            if (table.size() > maxColors) return {};
            colors.push_back(RGBQUAD{p[0], p[1], p[2], 0});
        }
    }
    return colors;
}

// ---- Wu's colour quantizer -------------------------------------------------
// The colour cube is cut into boxes so that the sum of squared distances to
// each box's mean is minimized; cumulative moments make each box's statistics
// a handful of lookups.
class WuQuantizer {
public:
    static constexpr int kSide = 33;  // 32 levels per channel, plus a zero plane

    void add(uint8_t red, uint8_t green, uint8_t blue) {
        // Channel values 0 to 255 go to planes 1 to 32, for example 200 to (200 >> 3) + 1 = 26.
        // Plane 0 stays zero, so boxes starting at the edge need no special case in sum().
        const size_t i = at((red >> 3) + 1, (green >> 3) + 1, (blue >> 3) + 1);
        weight_[i] += 1;
        // The full 8-bit values are summed, not the cell's level, so a box's mean is the true
        // average of its pixels.
        momentR_[i] += red;
        momentG_[i] += green;
        momentB_[i] += blue;
        moment2_[i] += double(red) * red + double(green) * green + double(blue) * blue;
    }

    std::vector<RGBQUAD> palette(uint32_t maxColors) {
        // Overwrites the histogram in place, so palette() may run once, after the last add().
        accumulate();
        std::vector<Box> boxes(maxColors);
        std::vector<double> variance(maxColors, 0.0);
        boxes[0] = Box{0, kSide - 1, 0, kSide - 1, 0, kSide - 1};
        uint32_t count = 1;
        uint32_t next = 0;
        while (count < maxColors) {
            // On success boxes[next] keeps the lower part and boxes[count] gets the upper. On
            // failure count stays put and the slot is used again by the next attempt.
            if (cut(boxes[next], boxes[count])) {
                // A box of a single cell cannot be cut further, so zero keeps it from being
                // picked.
                variance[next] = volume(boxes[next]) > 1 ? boxVariance(boxes[next]) : 0.0;
                variance[count] = volume(boxes[count]) > 1 ? boxVariance(boxes[count]) : 0.0;
                ++count;
            } else {
                // Without this the same box would be picked again for ever, as count does not
                // move.
                variance[next] = 0.0;  // this box cannot be split
            }
            next = 0;
            double largest = variance[0];
            for (uint32_t k = 1; k < count; ++k)
                if (variance[k] > largest) largest = variance[k], next = k;
            // No box is left worth cutting, so the palette may end up with fewer than maxColors
            // entries.
            if (largest <= 0.0) break;
        }
        std::vector<RGBQUAD> colors;
        for (uint32_t k = 0; k < count; ++k) {
            const double w = double(sum(boxes[k], weight_));
            // Cuts leave pixels on both sides, so this catches just the starting box of a picture
            // without pixels, which has no mean.
            if (w <= 0) continue;
            // Adding 0.5 rounds to nearest: a mean of 127.6 becomes 128, and 255 still fits the
            // byte.
            colors.push_back(RGBQUAD{uint8_t(double(sum(boxes[k], momentB_)) / w + 0.5),
                                     uint8_t(double(sum(boxes[k], momentG_)) / w + 0.5),
                                     uint8_t(double(sum(boxes[k], momentR_)) / w + 0.5), 0});
        }
        return colors;
    }

private:
    // Lower bounds are exclusive: a box covers (r0, r1] x (g0, g1] x (b0, b1].
    struct Box {
        int r0, r1, g0, g1, b0, b1;
    };
    enum Axis { kRed, kGreen, kBlue };

    static size_t at(int r, int g, int b) { return (size_t(r) * kSide + size_t(g)) * kSide + b; }
    // Counts histogram cells, not pixels.
    static int volume(const Box &b) { return (b.r1 - b.r0) * (b.g1 - b.g0) * (b.b1 - b.b0); }

    // Turns the histogram into moments cumulated over (0, r] x (0, g] x (0, b].
    void accumulate() {
        // One pass does all three directions. The line sums run along blue, the area sums collect
        // the lines of this red plane, and adding the already finished plane at r - 1 completes
        // the cell. Each cell is read into the line sums before it is overwritten, and red must
        // ascend for the plane above to be cumulative.
        for (int r = 1; r < kSide; ++r) {
            int64_t areaW[kSide] = {}, areaR[kSide] = {}, areaG[kSide] = {}, areaB[kSide] = {};
            double area2[kSide] = {};
            for (int g = 1; g < kSide; ++g) {
                int64_t lineW = 0, lineR = 0, lineG = 0, lineB = 0;
                double line2 = 0;
                for (int b = 1; b < kSide; ++b) {
                    const size_t i = at(r, g, b), above = at(r - 1, g, b);
                    lineW += weight_[i];
                    lineR += momentR_[i];
                    lineG += momentG_[i];
                    lineB += momentB_[i];
                    line2 += moment2_[i];
                    areaW[b] += lineW;
                    areaR[b] += lineR;
                    areaG[b] += lineG;
                    areaB[b] += lineB;
                    area2[b] += line2;
                    weight_[i] = weight_[above] + areaW[b];
                    momentR_[i] = momentR_[above] + areaR[b];
                    momentG_[i] = momentG_[above] + areaG[b];
                    momentB_[i] = momentB_[above] + areaB[b];
                    moment2_[i] = moment2_[above] + area2[b];
                }
            }
        }
    }

    template <typename T>
    static T sum(const Box &c, const std::vector<T> &m) {
        // Inclusion and exclusion over the box's eight corners: a term is added when it uses an
        // even number of lower bounds and subtracted when odd. In one dimension this is m[upper] -
        // m[lower].
        return m[at(c.r1, c.g1, c.b1)] - m[at(c.r1, c.g1, c.b0)] - m[at(c.r1, c.g0, c.b1)] +
               m[at(c.r1, c.g0, c.b0)] - m[at(c.r0, c.g1, c.b1)] + m[at(c.r0, c.g1, c.b0)] +
               m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
    }
    // The part of sum() at the box's lower bound along an axis.
    template <typename T>
    static T bottom(const Box &c, Axis axis, const std::vector<T> &m) {
        // These four terms do not depend on where the cut falls, so maximize() computes them once
        // per axis.
        switch (axis) {
            case kRed:
                return -m[at(c.r0, c.g1, c.b1)] + m[at(c.r0, c.g1, c.b0)] +
                       m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
            case kGreen:
                return -m[at(c.r1, c.g0, c.b1)] + m[at(c.r1, c.g0, c.b0)] +
                       m[at(c.r0, c.g0, c.b1)] - m[at(c.r0, c.g0, c.b0)];
            default:
                return -m[at(c.r1, c.g1, c.b0)] + m[at(c.r1, c.g0, c.b0)] +
                       m[at(c.r0, c.g1, c.b0)] - m[at(c.r0, c.g0, c.b0)];
        }
    }
    // The rest of sum() with the upper bound along an axis moved to pos.
    template <typename T>
    static T top(const Box &c, Axis axis, int pos, const std::vector<T> &m) {
        // bottom() plus top() at pos gives the sum of the part from the lower bound up to pos;
        // with pos at the upper bound it equals sum().
        switch (axis) {
            case kRed:
                return m[at(pos, c.g1, c.b1)] - m[at(pos, c.g1, c.b0)] - m[at(pos, c.g0, c.b1)] +
                       m[at(pos, c.g0, c.b0)];
            case kGreen:
                return m[at(c.r1, pos, c.b1)] - m[at(c.r1, pos, c.b0)] - m[at(c.r0, pos, c.b1)] +
                       m[at(c.r0, pos, c.b0)];
            default:
                return m[at(c.r1, c.g1, pos)] - m[at(c.r1, c.g0, pos)] - m[at(c.r0, c.g1, pos)] +
                       m[at(c.r0, c.g0, pos)];
        }
    }

    double boxVariance(const Box &c) const {
        const double r = double(sum(c, momentR_)), g = double(sum(c, momentG_)),
                     b = double(sum(c, momentB_));
        const double w = double(sum(c, weight_));
        // The total squared distance to the mean, not divided by the pixel count, so populous
        // boxes are cut sooner. For single-channel values 10 and 20 it is 500 - 900 / 2 = 50. The
        // box must hold pixels, which holds after a successful cut.
        return sum(c, moment2_) - (r * r + g * g + b * b) / w;
    }

    // The best cut along one axis: the position and the value it reaches
    // (the larger, the smaller the variance left); -1 when none is possible.
    double maximize(const Box &c, Axis axis, int first, int last, int *cutAt, int64_t wholeR,
                    int64_t wholeG, int64_t wholeB, int64_t wholeW) const {
        const int64_t baseR = bottom(c, axis, momentR_), baseG = bottom(c, axis, momentG_),
                      baseB = bottom(c, axis, momentB_), baseW = bottom(c, axis, weight_);
        // The box's sum of squares is the same for any cut, so the variance left is smallest where
        // the two halves' squared sums over their weights are largest. With single-channel values
        // 10, 10 and 30, cutting before 30 gives 400 / 2 + 900 / 1 = 1100, the whole sum of
        // squares, leaving no variance.
        double best = 0.0;
        *cutAt = -1;
        // The callers start one above the lower bound and stop short of the upper, so both halves
        // are at least one cell thick. A side of one cell gives an empty range and no cut.
        for (int i = first; i < last; ++i) {
            int64_t halfR = baseR + top(c, axis, i, momentR_);
            int64_t halfG = baseG + top(c, axis, i, momentG_);
            int64_t halfB = baseB + top(c, axis, i, momentB_);
            int64_t halfW = baseW + top(c, axis, i, weight_);
            // A half without pixels would divide by zero here and waste a palette entry.
            if (halfW == 0) continue;
            double value = (double(halfR) * halfR + double(halfG) * halfG + double(halfB) * halfB) /
                           double(halfW);
            // The other half follows by subtraction from the whole box, with no further lookups.
            halfR = wholeR - halfR;
            halfG = wholeG - halfG;
            halfB = wholeB - halfB;
            halfW = wholeW - halfW;
            if (halfW == 0) continue;
            value += (double(halfR) * halfR + double(halfG) * halfG + double(halfB) * halfB) /
                     double(halfW);
            if (value > best) best = value, *cutAt = i;
        }
        return best;
    }

    bool cut(Box &first, Box &second) const {
        const int64_t wholeR = sum(first, momentR_), wholeG = sum(first, momentG_),
                      wholeB = sum(first, momentB_), wholeW = sum(first, weight_);
        int cutR, cutG, cutB;
        const double maxR =
            maximize(first, kRed, first.r0 + 1, first.r1, &cutR, wholeR, wholeG, wholeB, wholeW);
        const double maxG =
            maximize(first, kGreen, first.g0 + 1, first.g1, &cutG, wholeR, wholeG, wholeB, wholeW);
        const double maxB =
            maximize(first, kBlue, first.b0 + 1, first.b1, &cutB, wholeR, wholeG, wholeB, wholeW);
        // The upper bounds must be copied before the cut lowers one of them in first.
        second.r1 = first.r1;
        second.g1 = first.g1;
        second.b1 = first.b1;
        if (maxR >= maxG && maxR >= maxB) {
            // When the largest value belongs to an axis without a cut, it is 0 and no axis can be
            // cut. The first box is then unchanged.
            if (cutR < 0) return false;
            // Upper bounds are inclusive and lower ones exclusive, so sharing the cut position
            // neither loses nor repeats a plane.
            second.r0 = first.r1 = cutR;
            second.g0 = first.g0;
            second.b0 = first.b0;
        } else if (maxG >= maxR && maxG >= maxB) {
            if (cutG < 0) return false;
            second.g0 = first.g1 = cutG;
            second.r0 = first.r0;
            second.b0 = first.b0;
        } else {
            if (cutB < 0) return false;
            second.b0 = first.b1 = cutB;
            second.r0 = first.r0;
            second.g0 = first.g0;
        }
        return true;
    }

    static constexpr size_t kCells = size_t(kSide) * kSide * kSide;
    // Sums are 64-bit because one channel at 255 would overflow 32 signed bits after about 8.4
    // million pixels.
    std::vector<int64_t> weight_ = std::vector<int64_t>(kCells, 0);
    std::vector<int64_t> momentR_ = std::vector<int64_t>(kCells, 0);
    std::vector<int64_t> momentG_ = std::vector<int64_t>(kCells, 0);
    std::vector<int64_t> momentB_ = std::vector<int64_t>(kCells, 0);
    std::vector<double> moment2_ = std::vector<double>(kCells, 0.0);
};

// Nearest palette entry of a colour, remembered per cell of a 32-level cube:
// error diffusion asks for many colours near one another.
class NearestCache {
public:
    // The palette is held by reference and must outlive the cache. A cell of -1 has not been asked
    // for yet.
    explicit NearestCache(const std::vector<RGBQUAD> &palette)
        : palette_(palette), cells_(32 * 32 * 32, -1) {}
    uint32_t find(int blue, int green, int red) {
        // Five bits per channel form the cell number, so the channels must already lie in 0 to
        // 255.
        const size_t cell =
            (size_t(red >> 3) << 10) | (size_t(green >> 3) << 5) | size_t(blue >> 3);
        // The search uses the middle of the cell, for example 204 for 200 to 207, so the answer
        // does not depend on which colour of the cell came first.
        if (cells_[cell] < 0)
            cells_[cell] = int16_t(NearestColorIndex(
                palette_.data(), uint32_t(palette_.size()),
                {uint8_t((red & ~7) | 4), uint8_t((green & ~7) | 4), uint8_t((blue & ~7) | 4)}));
        return uint32_t(cells_[cell]);
    }

private:
    const std::vector<RGBQUAD> &palette_;
    std::vector<int16_t> cells_;
};

// The two-colour palette choosePalette makes for pictures of more colours,
// in the order of a 1-bit gray ramp.
bool isBlackAndWhite(const std::vector<RGBQUAD> &colors) {
    // The order matters: index 0 must be black and 1 white to agree with the levels mapToGray
    // writes.
    return colors.size() == 2 && colors[0].rgbBlue == 0 && colors[0].rgbGreen == 0 &&
           colors[0].rgbRed == 0 && colors[1].rgbBlue == 255 && colors[1].rgbGreen == 255 &&
           colors[1].rgbRed == 255;
}

inline int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// Floyd-Steinberg weights: 7/16 right, 3/16 below left, 5/16 below, 1/16
// below right. Errors are kept in sixteenths, so that small errors add up
// instead of vanishing in the division, for this row and the next, with one
// cell of margin either side.
template <int Channels>
class ErrorRows {
public:
    explicit ErrorRows(int32_t width)
        : current_(size_t(width + 2) * Channels, 0), next_(size_t(width + 2) * Channels, 0) {}
    // The error carried to pixel x, rounded to whole units.
    int carried(int32_t x, int channel) const {
        // Adding 8 before the shift rounds to nearest: 24 sixteenths give 2 and -24 give -1.
        return (current_[size_t(x + 1) * Channels + channel] + 8) >> 4;
    }
    // Pixel x lives at cell x + 1, so the first pixel's below-left share and the last pixel's
    // right shares land in margin cells that carried() does not read. An error of 10 puts 70
    // sixteenths right and 30, 50 and 10 below.
    void spread(int32_t x, int channel, int error) {
        current_[size_t(x + 2) * Channels + channel] += error * 7;
        next_[size_t(x) * Channels + channel] += error * 3;
        next_[size_t(x + 1) * Channels + channel] += error * 5;
        next_[size_t(x + 2) * Channels + channel] += error;
    }
    // Call once after a row's last pixel. The spent row must be cleared, or its errors would
    // return two rows later.
    void advance() {
        current_.swap(next_);
        std::fill(next_.begin(), next_.end(), 0);
    }

private:
    std::vector<int> current_, next_;
};

}  // namespace

ChosenPalette choosePalette(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
                            uint32_t maxColors) {
    ChosenPalette chosen;
    chosen.colors = distinctColors(src, srcMemory, maxColors);
    if (!chosen.colors.empty()) {
        chosen.exact = true;
        return chosen;
    }
    if (maxColors <= 2) {
        chosen.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
        return chosen;
    }
    WuQuantizer quantizer;
    // The rows are read a second time, since distinctColors stopped before seeing the whole
    // picture.
    RowReader reader(src, srcMemory);
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t *row = reader.read(y);
        for (int32_t x = 0; x < src->Width; ++x)
            quantizer.add(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
    }
    // The exact flag stays false, which makes mapToPalette diffuse errors.
    chosen.colors = quantizer.palette(maxColors);
    return chosen;
}

void mapToPalette(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
                  const ChosenPalette &palette, const struct_TK_Bitmap *out,
                  BitmapMemory *outMemory) {
    const int32_t width = src->Width, bpp = out->BitsPerPixel;
    RowReader reader(src, srcMemory);
    if (palette.exact) {
        ColorTable table;
        // Inserting in palette order makes find() return the entry's position, given that the
        // colours are distinct. packColor reads blue, green and red as consecutive bytes from
        // rgbBlue.
        for (const RGBQUAD &c : palette.colors) table.insert(packColor(&c.rgbBlue));
        for (int32_t y = 0; y < src->Height; ++y) {
            const uint8_t *row = reader.read(y);
            uint8_t *target = displayRow(out, outMemory, y);
            // This depends on src being the picture the palette was chosen from.
            for (int32_t x = 0; x < width; ++x)
                putIndex(target, x, bpp, table.find(packColor(row + size_t(x) * 4)));
        }
        return;
    }
    if (isBlackAndWhite(palette.colors)) {
        // Two grays render a picture's tones: the error of its gray level
        // is diffused. Diffusing each channel's error instead lets the
        // errors of saturated colours, which no mix of black and white
        // reaches, grow until they swamp the tone.
        mapToGray(src, srcMemory, out, outMemory);
        return;
    }
    NearestCache nearest(palette.colors);
    ErrorRows<3> errors(width);
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t *row = reader.read(y);
        uint8_t *target = displayRow(out, outMemory, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *p = row + size_t(x) * 4;
            // Clamping keeps the cache's cell number in range. As the error is measured from the
            // clamped value, it also stops unreachable colours from piling up error.
            const int blue = clamp255(p[0] + errors.carried(x, 0)),
                      green = clamp255(p[1] + errors.carried(x, 1)),
                      red = clamp255(p[2] + errors.carried(x, 2));
            const uint32_t index = nearest.find(blue, green, red);
            putIndex(target, x, bpp, index);
            const RGBQUAD &c = palette.colors[index];
            // Measured against the wanted colour rather than the cell's middle, so the coarseness
            // of the cache is diffused too.
            errors.spread(x, 0, blue - c.rgbBlue);
            errors.spread(x, 1, green - c.rgbGreen);
            errors.spread(x, 2, red - c.rgbRed);
        }
        errors.advance();
    }
}

void mapToGray(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
               const struct_TK_Bitmap *out, BitmapMemory *outMemory) {
    const int32_t width = src->Width, bpp = out->BitsPerPixel;
    // The highest index: 1, 15 or 255 for 1, 4 or 8 bits.
    const int maxLevel = (1 << bpp) - 1;
    RowReader reader(src, srcMemory);
    ErrorRows<1> errors(width);
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t *row = reader.read(y);
        uint8_t *target = displayRow(out, outMemory, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t *p = row + size_t(x) * 4;
            const int level = luma(p[2], p[1], p[0]);
            // With 256 levels the gray value is its own index and leaves no error to spread.
            if (bpp == 8) {
                target[x] = uint8_t(level);
                continue;
            }
            const int wanted = clamp255(level + errors.carried(x, 0));
            // Rounds to the nearest level. At 4 bits a wanted 100 gives (1500 + 127) / 255 = 6,
            // which shows as 6 * 255 / 15 = 102, so -2 is spread. At 1 bit, 127 turns black and
            // 128 white.
            const int index = (wanted * maxLevel + 127) / 255;
            putIndex(target, x, bpp, uint32_t(index));
            errors.spread(x, 0, wanted - index * 255 / maxLevel);
        }
        errors.advance();
    }
}

}  // namespace tk
