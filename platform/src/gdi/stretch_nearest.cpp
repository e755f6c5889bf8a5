/*
 * Paints stretches where each destination pixel shows one source pixel, so tap positions are
 * enough and weights are not read. renderNearest decodes a source row straight into the output
 * when the columns are consecutive, and otherwise has gatherRow pick the mapped columns. A
 * destination row showing the same source row as the one before it reuses those colours.
 */
#include <cstring>
#include <new>
#include <vector>

#include "gdi/stretch_paths.h"

namespace platform_internal {
namespace {

// Colours of the mapped source columns of one row, read pixel by pixel for
// the common depths and through a decoded span for the others.
void gatherRow(const DibLayout &layout, const uint8_t *row, const AxisMapping &columns,
               std::vector<Xrgb> &span, Xrgb *out) {
    const int n = columns.destCount;
    const int32_t *taps = columns.tapStart.data();
    if (layout.format.bitsPerPixel == 24) {
        for (int i = 0; i < n; ++i) {
            // Blue is stored first: bytes 0x10, 0x20, 0x30 become 0x302010.
            const uint8_t *p = row + size_t(taps[i]) * 3;
            out[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
        return;
    }
    if (layout.format.bitsPerPixel == 32 && layout.format.standard32) {
        for (int i = 0; i < n; ++i) {
            uint32_t v;
            // memcpy puts no alignment demand on the caller's row. The mask below drops the fourth
            // byte, so the result has the same form as a 24-bit pixel.
            std::memcpy(&v, row + size_t(taps[i]) * 4, 4);
            out[i] = v & 0xFFFFFF;
        }
        return;
    }
    decodeRow(layout.format, row, columns.sourceMin, columns.sourceMax - columns.sourceMin,
              span.data());
    // The span begins at column sourceMin, so absolute tap positions are rebased by it.
    for (int i = 0; i < n; ++i) out[i] = span[size_t(taps[i] - columns.sourceMin)];
}

}  // namespace

void renderNearest(const DibSource &source, Surface &dest, const AxisMapping &columns,
                   const AxisMapping &rows, SpanWriter &writer) {
    const DibLayout &layout = *source.layout;
    const int n = columns.destCount;
    const int x0 = columns.destFirst;
    std::vector<Xrgb> line(static_cast<size_t>(n));
    // Identity columns need no span. A mirrored copy with taps 3, 2, 1, 0 is single-tap but not
    // identity, so it does.
    std::vector<Xrgb> span(columns.identity ? 0 : size_t(columns.sourceMax - columns.sourceMin));
    const bool direct = writer.direct();
    const Xrgb *previous = nullptr;
    // Matches no source row, so the first pass makes its colours and previous is set before it is
    // read.
    int previousRow = -1;
    for (int j = 0; j < rows.destCount; ++j) {
        const int y = rows.destFirst + j;
        const int sourceRow = rows.tapStart[size_t(j)];
        Xrgb *out = direct ? reinterpret_cast<Xrgb *>(dest.row(y)) + x0 : line.data();
        // Without a direct writer the repeated colours are still in line, which relies on write
        // leaving them unchanged.
        if (sourceRow == previousRow) {
            // Growing repeats source rows: the colours are those just made.
            if (direct) std::memcpy(out, previous, size_t(n) * sizeof(Xrgb));
        } else {
            const uint8_t *row = source.bits + layout.rowOffset(sourceRow);
            if (columns.identity)
                decodeRow(layout.format, row, columns.sourceMin, n, out);
            else
                gatherRow(layout, row, columns, span, out);
        }
        if (!direct) writer.write(y, x0, n, out);
        previous = out;
        previousRow = sourceRow;
    }
}

}  // namespace platform_internal
