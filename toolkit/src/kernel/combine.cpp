// Kernel module: combining an area of one picture into another.
#include <new>
#include <vector>

#include "kernel/area.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_rows.h"

namespace tk {

// Replaces the alpha of the destination area with the source's and leaves the destination's
// colours as they were.
int combineBitmaps(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                   int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                   uint32_t flags) {
    MemoryRef dstMemory, srcMemory;
    PairedArea area;
    // Cuts the area to both pictures: with dstLeft -2, srcLeft 0 and width 10, columns start at 0
    // and 2 and at most 8 remain.
    const int status = requirePairedArea(dst, &dstMemory, dstLeft, dstTop, src, &srcMemory, srcLeft,
                                         srcTop, width, height, &area);
    if (status != TK_SUCCESS) return status;
    if (flags != TK_COMBINE_ALPHA) return TK_ERR_INVALID_PARAM;
    // Only pictures that both carry an alpha channel have one to give and to take.
    if (!hasAlphaChannel(dst->BitsPerPixel) || !hasAlphaChannel(src->BitsPerPixel))
        return TK_ERR_INVALID_PARAM;
    // An empty overlap has both sides set to 0, so testing the width is enough; it succeeds with
    // nothing changed.
    if (area.width == 0) return TK_SUCCESS;
    try {
        std::vector<uint16_t> from(size_t(area.width) * 4), into(size_t(area.width) * 4);
        for (int32_t y = 0; y < area.height; ++y) {
            // displayRow counts from the top as shown, so pictures with different view
            // perspectives still pair correctly.
            readSpanBGRA16(src, srcMemory, displayRow(src, srcMemory, area.secondTop + y),
                           area.secondLeft, area.width, from.data());
            uint8_t *row = displayRow(dst, dstMemory, area.firstTop + y);
            // The destination is read too because the write below stores whole pixels, colours
            // included.
            readSpanBGRA16(dst, dstMemory, row, area.firstLeft, area.width, into.data());
            for (int32_t x = 0; x < area.width; ++x)
                into[size_t(x) * 4 + 3] = from[size_t(x) * 4 + 3];
            writeSpanBGRA16(row, dst->BitsPerPixel, dst->Order, area.firstLeft, area.width,
                            into.data());
        }
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    return TK_SUCCESS;
}

}  // namespace tk
