/*
 * Shrinks a picture by summing the weighted source rows of each destination row first and
 * filtering that single summed row across the columns afterwards. The vertical pass works on plain
 * bytes without telling channels apart; the horizontal pass then steps by pixel and picks out
 * blue, green and red. Between the two, values are held in 16 bits with eight fraction bits.
 * Nothing is kept from one destination row to the next, so a source row shared by two of them is
 * read twice.
 */
#include <algorithm>
#include <bit>
#include <vector>

#include "gdi/stretch_paths.h"

namespace platform_internal {

// Sums are taken over the bytes of a row: blue, green, red (and a fourth
// byte) per pixel, which is the working form's layout on this platform.
static_assert(std::endian::native == std::endian::little, "working form stored as B, G, R, X");

void renderRowsFirst(const DibSource &source, Surface &dest, const AxisMapping &columns,
                     const AxisMapping &rows, SpanWriter &writer) {
    const DibLayout &layout = *source.layout;
    const int first = columns.sourceMin;
    // Only the columns that some destination pixel reads are summed, which keeps clipped parts of
    // wide rows out of the work.
    const size_t spanWidth = size_t(columns.sourceMax - first);
    // 24 and plain 32-bit rows are summed straight from the caller's bytes;
    // other depths are decoded to the working form first.
    const bool packed24 = layout.format.bitsPerPixel == 24;
    const bool plain32 = layout.format.bitsPerPixel == 32 && layout.format.standard32;
    // The step between pixels in sums and rowValues. It must match the layout that bytes points
    // to: 3 for packed rows, 4 for plain 32-bit and decoded ones.
    const size_t channels = packed24 ? 3 : 4;
    const size_t values = spanWidth * channels;

    std::vector<uint32_t> sums(values);
    std::vector<uint16_t> rowValues(values);
    std::vector<Xrgb> decoded(packed24 || plain32 ? 0 : spanWidth);
    std::vector<Xrgb> line(static_cast<size_t>(columns.destCount));
    const bool direct = writer.direct();
    const int n = columns.destCount;
    const int x0 = columns.destFirst;

    for (int j = 0; j < rows.destCount; ++j) {
        const uint32_t taps = rows.tapCount[size_t(j)];
        const uint16_t *rowWeights = rows.weights.data() + rows.weightOffset[size_t(j)];
        // The sums build up over the taps, so they start from zero for each destination row.
        std::fill(sums.begin(), sums.end(), 0);
        uint32_t *acc = sums.data();
        for (uint32_t t = 0; t < taps; ++t) {
            const uint8_t *row = source.bits + layout.rowOffset(rows.tapStart[size_t(j)] + int(t));
            const uint8_t *bytes;
            if (packed24) {
                bytes = row + size_t(first) * 3;
            } else if (plain32) {
                bytes = row + size_t(first) * 4;
            } else {
                decodeRow(layout.format, row, first, int(spanWidth), decoded.data());
                bytes = reinterpret_cast<const uint8_t *>(decoded.data());
            }
            const uint32_t w = rowWeights[t];
            // A fourth byte is summed like the others, which keeps the loop uniform; the column
            // pass never reads it.
            for (size_t k = 0; k < values; ++k) acc[k] += uint32_t(bytes[k]) * w;
        }
        // Channel values times 256.
        constexpr int kRowShift = kWeightBits - 8;
        // Rows holding 100 and 201 at weight 8192 each sum to 2465792, which becomes 38528, or
        // 150.5 times 256. The half survives here and is rounded only at the end, giving 151 for a
        // column at full weight.
        for (size_t k = 0; k < values; ++k)
            rowValues[k] = uint16_t((acc[k] + (1u << (kRowShift - 1))) >> kRowShift);

        const uint16_t *columnWeights = columns.weights.data();
        Xrgb *out =
            direct ? reinterpret_cast<Xrgb *>(dest.row(rows.destFirst + j)) + x0 : line.data();
        constexpr int kShift = 8 + kWeightBits;
        constexpr uint32_t kHalf = 1u << (kShift - 1);
        for (int i = 0; i < n; ++i) {
            // Tap positions are absolute, while rowValues starts at column first: with first 10, a
            // tap at column 12 of a 24-bit row begins at value 6.
            const uint16_t *v =
                rowValues.data() + size_t(columns.tapStart[size_t(i)] - first) * channels;
            const uint16_t *w = columnWeights + columns.weightOffset[size_t(i)];
            const uint32_t count = columns.tapCount[size_t(i)];
            uint32_t b = 0, g = 0, r = 0;
            for (uint32_t t = 0; t < count; ++t, v += channels) {
                b += v[0] * uint32_t(w[t]);
                g += v[1] * uint32_t(w[t]);
                r += v[2] * uint32_t(w[t]);
            }
            out[i] = makeXrgb((r + kHalf) >> kShift, (g + kHalf) >> kShift, (b + kHalf) >> kShift);
        }
        if (!direct) writer.write(rows.destFirst + j, x0, n, out);
    }
}

}  // namespace platform_internal
