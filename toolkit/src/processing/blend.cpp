// Processing module: blending an area of one picture into another.
#include <new>
#include <vector>

#include "kernel/area.h"
#include "kernel/pixel_rows.h"
#include "nearest_color.h"
#include "processing/processing_operations.h"

namespace tk {
namespace {

// Weight of a source that fully replaces the destination; the two weights in mixSpan add up to it.
constexpr uint32_t kOpaque = 255;

// Asked of the destination only, since its depth decides how much precision the result can keep.
// 16-bit colour pictures are not wide: their channels fit in 8 bits.
bool hasWideChannels(const struct_TK_Bitmap &bitmap) {
    return bitmap.BitsPerPixel >= 48 ||
           (bitmap.BitsPerPixel == 16 && bitmap.Order == TK_ORDER_GRAY);
}

// Opacity must be at most 255, or the destination's weight would wrap around. The result is a
// weighted average rounded to nearest: source 200 over destination 100 at opacity 128 gives (25600
// + 12700 + 127) / 255 = 150.
template <class Channel>
void mixSpan(const Channel *src, Channel *dst, int32_t count, uint32_t opacity) {
    // Colour channels only: the destination keeps its own alpha.
    for (int32_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            Channel &d = dst[size_t(i) * 4 + size_t(c)];
            const uint64_t s = src[size_t(i) * 4 + size_t(c)];
            d = Channel((s * opacity + uint64_t(d) * (kOpaque - opacity) + kOpaque / 2) / kOpaque);
        }
}

}  // namespace

// The destination is changed row by row in place: both spans are read as B, G, R, A, mixed, and
// written back in the destination's own format.
int blendBitmaps(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                 int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                 uint32_t opacity) {
    MemoryRef dstMemory, srcMemory;
    PairedArea area;
    // The destination is passed first, so the `first` members of the area belong to dst and the
    // `second` ones to src.
    const int status = requirePairedArea(dst, &dstMemory, dstLeft, dstTop, src, &srcMemory, srcLeft,
                                         srcTop, width, height, &area);
    if (status != TK_SUCCESS) return status;
    // Tested before the empty area, so a bad opacity is reported even when there is nothing to
    // blend.
    if (opacity > kOpaque) return TK_ERR_INVALID_PARAM;
    if (area.width == 0) return TK_SUCCESS;

    try {
        const size_t values = size_t(area.width) * 4;
        const bool wide = hasWideChannels(*dst);
        // Only the pair of buffers for the chosen channel width gets a size; the other pair stays
        // empty. They are made before the loop, so running out of memory here happens before a row
        // is written.
        std::vector<uint8_t> srcRow(wide ? 0 : values), dstRow(wide ? 0 : values);
        std::vector<uint16_t> srcWide(wide ? values : 0), dstWide(wide ? values : 0);
        // ColorsUsed may exceed the palette that is there; the smaller number keeps the search
        // inside it.
        const uint32_t used =
            std::min<uint32_t>(dst->ColorsUsed, uint32_t(dstMemory->palette.size()));
        for (int32_t y = 0; y < area.height; ++y) {
            const uint8_t *in = displayRow(src, srcMemory, area.secondTop + y);
            uint8_t *out = displayRow(dst, dstMemory, area.firstTop + y);
            if (wide) {
                readSpanBGRA16(src, srcMemory, in, area.secondLeft, area.width, srcWide.data());
                // The destination is read as well because its old colours go into the mix and its
                // alpha is written back unchanged.
                readSpanBGRA16(dst, dstMemory, out, area.firstLeft, area.width, dstWide.data());
                mixSpan(srcWide.data(), dstWide.data(), area.width, opacity);
                writeSpanBGRA16(out, dst->BitsPerPixel, dst->Order, area.firstLeft, area.width,
                                dstWide.data());
                continue;
            }
            // Both spans are brought to 8-bit channels, so a source with wider channels loses its
            // extra precision here.
            readSpanBGRA(src, srcMemory, in, area.secondLeft, area.width, srcRow.data());
            readSpanBGRA(dst, dstMemory, out, area.firstLeft, area.width, dstRow.data());
            mixSpan(srcRow.data(), dstRow.data(), area.width, opacity);
            if (!isPaletteDepth(dst->BitsPerPixel)) {
                writeSpanBGRA(out, dst->BitsPerPixel, dst->Order, area.firstLeft, area.width,
                              dstRow.data());
                continue;
            }
            // A palette picture keeps its palette: each mixed colour becomes
            // the nearest entry.
            for (int32_t x = 0; x < area.width; ++x) {
                // The span is in B, G, R, A order while the search takes red first, hence the
                // reversed indices below.
                const uint8_t *c = &dstRow[size_t(x) * 4];
                putIndex(out, area.firstLeft + x, dst->BitsPerPixel,
                         NearestColorIndex(dstMemory->palette.data(), used ? used : 1,
                                           {c[2], c[1], c[0]}));
            }
        }
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace tk
