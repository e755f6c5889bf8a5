/*
 * Builds a copy of a bitmap in another depth and order. After the checks, convertInto picks the
 * path by target and source: the row converter for depths above 8 bits, a plain carrying over of
 * indices where they keep their meaning, and otherwise a mapping to gray or to a newly chosen
 * palette. The result grows in a local handle and replaces the destination only when complete, so
 * a failed conversion leaves the destination as it was.
 */
#include "kernel/pixel_convert.h"

#include <cstring>
#include <vector>

#include "kernel/handle_checks.h"
#include "kernel/pixel_rows.h"
#include "kernel/quantize.h"

namespace tk {

namespace {

// Converts rows to a depth above 8 bits, or to 8-bit gray from 24/32 bits
// (the luma of each colour, as the gray index), through the one row
// converter. Rows of the same layout are copied as they stand.
void convertRows(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory, struct_TK_Bitmap *out,
                 BitmapMemory *outMemory) {
    // The cast only serves displayRow, which is handed non-const memory; the source rows are read,
    // never written.
    auto *srcRows = const_cast<BitmapMemory *>(srcMemory);
    if (src->BitsPerPixel == out->BitsPerPixel && src->Order == out->Order) {
        const size_t bytes = rowStride(src->Width, src->BitsPerPixel);
        for (int32_t y = 0; y < src->Height; ++y)
            std::memcpy(displayRow(out, outMemory, y), displayRow(src, srcRows, y), bytes);
        return;
    }
    // The one palette depth that gets here is 8-bit gray, whose pixel value is the gray level
    // itself, so the target format needs no palette.
    const raster::PixelFormat to = isPaletteDepth(out->BitsPerPixel)
                                       ? raster::plainFormat(raster::Layout::Gray8)
                                       : pictureFormat(out->BitsPerPixel, out->Order, nullptr);
    const raster::RowConverter converter(pictureFormat(src->BitsPerPixel, src->Order, srcMemory),
                                         to);
    for (int32_t y = 0; y < src->Height; ++y)
        converter.convert(displayRow(src, srcRows, y), 0, displayRow(out, outMemory, y), 0,
                          src->Width);
}

// Widens palette indices (1 -> 4 -> 8 bits) keeping the palette.
void widenIndices(const struct_TK_Bitmap *src, const BitmapMemory *srcMemory, struct_TK_Bitmap *out,
                  BitmapMemory *outMemory) {
    auto *srcRows = const_cast<BitmapMemory *>(srcMemory);
    for (int32_t y = 0; y < src->Height; ++y) {
        const uint8_t *in = displayRow(src, srcRows, y);
        uint8_t *target = displayRow(out, outMemory, y);
        // Equal depths need no unpacking, so the packed row is copied whole; otherwise each index
        // is moved singly and keeps its value, 9 in 4 bits becoming 9 in 8 bits.
        if (src->BitsPerPixel == out->BitsPerPixel) {
            std::memcpy(target, in, rowStride(src->Width, src->BitsPerPixel));
            continue;
        }
        for (int32_t x = 0; x < src->Width; ++x)
            putIndex(target, x, out->BitsPerPixel, indexAt(in, x, src->BitsPerPixel));
    }
}

bool isGrayRamp(const struct_TK_Bitmap *bitmap) {
    return isPaletteDepth(bitmap->BitsPerPixel) && bitmap->Order == TK_ORDER_GRAY;
}

// Builds the converted picture in `out`, a handle naming nothing.
int convertInto(struct_TK_Bitmap *out, const struct_TK_Bitmap *src, const BitmapMemory *srcMemory,
                int32_t bitsPerPixel, int32_t order) {
    const int32_t width = src->Width, height = src->Height;
    MemoryRef outMemory;
    // Palette sources take this path too: convertRows passes their memory along, from which the
    // converter's source format is made.
    if (!isPaletteDepth(bitsPerPixel)) {
        const int status =
            allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT, nullptr, 0);
        if (status != TK_SUCCESS) return status;
        outMemory = resolve(out);
        convertRows(src, srcMemory, out, outMemory);
        return TK_SUCCESS;
    }
    if (order == TK_ORDER_GRAY) {
        const int status =
            allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT, nullptr, 0);
        if (status != TK_SUCCESS) return status;
        outMemory = resolve(out);
        // Indices carry over only between ramps of equal depth: 15 is the last step of a 16-step
        // ramp but merely the sixteenth of 256, so a ramp of another depth has to be mapped.
        if (isGrayRamp(src) && src->BitsPerPixel == bitsPerPixel)
            widenIndices(src, srcMemory, out, outMemory);
        else if (bitsPerPixel == 8 && (src->BitsPerPixel == 24 || src->BitsPerPixel == 32))
            convertRows(src, srcMemory, out, outMemory);
        else
            mapToGray(src, srcMemory, out, outMemory);
        return TK_SUCCESS;
    }
    if (isPaletteDepth(src->BitsPerPixel) && src->BitsPerPixel <= bitsPerPixel) {
        // Every index of the source fits: the palette goes along unchanged.
        const int status = allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                    srcMemory->palette.data(), uint32_t(srcMemory->palette.size()));
        if (status != TK_SUCCESS) return status;
        // The whole palette was handed to allocate, so the source's own count of colours in use is
        // set afterwards.
        out->ColorsUsed = usedColours(src, srcMemory);
        outMemory = resolve(out);
        widenIndices(src, srcMemory, out, outMemory);
        return TK_SUCCESS;
    }
    // Left for sources above 8 bits or of more index bits than the target, whose colours may not
    // all fit: a 4-bit target allows 1 << 4 = 16 of them.
    const ChosenPalette palette = choosePalette(src, srcMemory, 1u << bitsPerPixel);
    const int status = allocate(out, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                palette.colors.data(), uint32_t(palette.colors.size()));
    if (status != TK_SUCCESS) return status;
    outMemory = resolve(out);
    mapToPalette(src, srcMemory, palette, out, outMemory);
    return TK_SUCCESS;
}

}  // namespace

int convertBitmap(struct_TK_Bitmap *dst, const struct_TK_Bitmap *src, int32_t bitsPerPixel,
                  int32_t order) {
    if (!dst) return TK_ERR_INVALID_PARAM;
    // Held until the function returns, so the source rows stay readable even if another thread
    // frees the bitmap meanwhile.
    MemoryRef srcMemory;
    const int checked = requireBitmap(src, &srcMemory);
    if (checked != TK_SUCCESS) return checked;
    if (!isValidFormat(bitsPerPixel, order)) return TK_ERR_INVALID_PARAM;

    // Zeroed so that it names no memory, as convertInto expects of the handle it fills.
    struct_TK_Bitmap out;
    std::memset(&out, 0, sizeof(out));
    const int status = convertInto(&out, src, srcMemory, bitsPerPixel, order);
    if (status != TK_SUCCESS) return status;
    // Or-ed in, so that flags already set on the new handle survive.
    out.Flags |= src->Flags & TK_BITMAP_TRANSPARENT;
    out.TransparentColor = src->TransparentColor;
    out.BackgroundColor = src->BackgroundColor;
    out.XResolution = src->XResolution;
    out.YResolution = src->YResolution;
    if (dst == src) {
        // The picture keeps its geometry, so its paint region stays valid.
        const MemoryRef outMemory = resolve(&out);
        outMemory->region = std::move(srcMemory->region);
        transfer(dst, &out);  // frees the source memory, keeps the handle's own fields
    } else {
        release(dst);
        *dst = out;
    }
    return TK_SUCCESS;
}

// The caller passes memory it has already resolved, which spares a handle check for each row, and
// must keep y between 0 and Height - 1. Rows count from the top of the picture, whichever way they
// are stored.
void readRowBGRA(const struct_TK_Bitmap *bitmap, BitmapMemory *memory, int32_t y, uint8_t *out) {
    readSpanBGRA(bitmap, memory, displayRow(bitmap, memory, y), 0, bitmap->Width, out);
}

}  // namespace tk
