// Kernel module: copying pictures between bitmap handles.
#include <algorithm>
#include <cstring>

#include "kernel/handle_checks.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "kernel/pixel_rows.h"
#include "nearest_color.h"

namespace tk {

namespace {

// Copies `count` pixels from pixel srcX of one row to pixel dstX of another
// row of the same depth.
void copyPixels(uint8_t *dstRow, int32_t dstX, const uint8_t *srcRow, int32_t srcX, int32_t count,
                int32_t bitsPerPixel) {
    if (bitsPerPixel >= 8) {
        const size_t pixelBytes = size_t(bitsPerPixel) / 8;
        std::memcpy(dstRow + size_t(dstX) * pixelBytes, srcRow + size_t(srcX) * pixelBytes,
                    size_t(count) * pixelBytes);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
        putIndex(dstRow, dstX + i, bitsPerPixel, indexAt(srcRow, srcX + i, bitsPerPixel));
}

bool sameFormat(const struct_TK_Bitmap *a, const struct_TK_Bitmap *b) {
    if (a->BitsPerPixel != b->BitsPerPixel) return false;
    // Palette pictures carry their colours in the palette; only gray order
    // (a fixed ramp) tells them apart.
    if (isPaletteDepth(a->BitsPerPixel))
        return (a->Order == TK_ORDER_GRAY) == (b->Order == TK_ORDER_GRAY);
    return a->Order == b->Order;
}

void copyPalette(struct_TK_Bitmap *dst, BitmapMemory *dstMemory, const struct_TK_Bitmap *src,
                 const BitmapMemory *srcMemory) {
    if (!isPaletteDepth(dst->BitsPerPixel)) return;
    dstMemory->palette = srcMemory->palette;
    dstMemory->palette.resize(size_t(1) << dst->BitsPerPixel, RGBQUAD{0, 0, 0, 0});
    dst->ColorsUsed =
        std::min<uint32_t>(usedColours(src, srcMemory), uint32_t(dstMemory->palette.size()));
}

// Picture-describing fields a new copy of a bitmap keeps.
void carryDescription(struct_TK_Bitmap *to, const struct_TK_Bitmap *from) {
    to->Flags |= from->Flags & TK_BITMAP_TRANSPARENT;
    to->TransparentColor = from->TransparentColor;
    to->BackgroundColor = from->BackgroundColor;
    to->XResolution = from->XResolution;
    to->YResolution = from->YResolution;
}

}  // namespace

int copyImageData(struct_TK_Bitmap *dst, struct_TK_Bitmap *src) {
    MemoryRef dstMemory, srcMemory;
    int status = requireBitmaps(dst, &dstMemory, src, &srcMemory);
    if (status != TK_SUCCESS) return status;
    if (dstMemory == srcMemory) return TK_SUCCESS;
    if (dst->Width != src->Width || dst->Height != src->Height ||
        dst->BitsPerPixel != src->BitsPerPixel || dst->Order != src->Order)
        return TK_ERR_INVALID_PARAM;
    const size_t rowBytes = rowStride(src->Width, src->BitsPerPixel);
    for (int32_t y = 0; y < src->Height; ++y)
        std::memcpy(displayRow(dst, dstMemory, y), displayRow(src, srcMemory, y), rowBytes);
    copyPalette(dst, dstMemory, src, srcMemory);
    return TK_SUCCESS;
}

int copyRect(struct_TK_Bitmap *dst, struct_TK_Bitmap *src, uint32_t structSize, int32_t left,
             int32_t top, int32_t width, int32_t height) {
    if (!dst) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    MemoryRef srcMemory;
    const int status = requireBitmap(src, &srcMemory);
    if (status != TK_SUCCESS) return status;
    // The rectangle must lie inside the picture (64-bit sums: no overflow).
    if (left < 0 || top < 0 || width <= 0 || height <= 0 || int64_t(left) + width > src->Width ||
        int64_t(top) + height > src->Height)
        return TK_ERR_INVALID_PARAM;

    struct_TK_Bitmap copy;
    std::memset(&copy, 0, sizeof(copy));
    // The whole palette goes along, so that every index reads as it did.
    int result = allocate(&copy, width, height, src->BitsPerPixel, src->Order, TK_TOP_LEFT,
                          srcMemory->palette.data(), uint32_t(srcMemory->palette.size()));
    if (result != TK_SUCCESS) return result;
    auto copyMemory = resolve(&copy);
    for (int32_t y = 0; y < height; ++y)
        copyPixels(displayRow(&copy, copyMemory, y), 0, displayRow(src, srcMemory, top + y), left,
                   width, src->BitsPerPixel);
    if (isPaletteDepth(src->BitsPerPixel)) copy.ColorsUsed = usedColours(src, srcMemory);
    carryDescription(&copy, src);
    // dst may be src itself: the source goes only now that it has been read.
    release(dst);
    *dst = copy;
    return TK_SUCCESS;
}

int extractAlpha(struct_TK_Bitmap *bitmap, struct_TK_Bitmap *alpha, uint32_t structSize) {
    if (!alpha) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    if (!hasAlphaChannel(bitmap->BitsPerPixel)) return TK_ERR_INVALID_PARAM;

    struct_TK_Bitmap mask;
    std::memset(&mask, 0, sizeof(mask));
    const int result =
        allocate(&mask, bitmap->Width, bitmap->Height, 8, TK_ORDER_GRAY, TK_TOP_LEFT, nullptr, 0);
    if (result != TK_SUCCESS) return result;
    auto maskMemory = resolve(&mask);
    const bool wide = bitmap->BitsPerPixel == 64;
    for (int32_t y = 0; y < bitmap->Height; ++y) {
        const uint8_t *in = displayRow(bitmap, memory, y);
        uint8_t *out = displayRow(&mask, maskMemory, y);
        // Alpha is the fourth channel in either colour order; of a 16-bit
        // channel the high byte (little endian) is kept.
        if (wide)
            for (int32_t x = 0; x < bitmap->Width; ++x) out[x] = in[size_t(x) * 8 + 7];
        else
            for (int32_t x = 0; x < bitmap->Width; ++x) out[x] = in[size_t(x) * 4 + 3];
    }
    mask.XResolution = bitmap->XResolution;
    mask.YResolution = bitmap->YResolution;
    release(alpha);
    *alpha = mask;
    return TK_SUCCESS;
}

// The picture of src goes into the memory dst already has, converted to
// dst's depth and order. When the sizes differ, the area both pictures cover
// (from the top-left corner) is copied and the rest of dst keeps its pixels.
// A palette picture that src covers completely takes the palette of the
// converted picture; one that src covers only in part keeps its palette and
// receives the nearest entries, so that its other pixels keep their colours.
int bitmapCopy(struct_TK_Bitmap *dst, struct_TK_Bitmap *src) {
    MemoryRef dstMemory, srcMemory;
    int status = requireBitmaps(dst, &dstMemory, src, &srcMemory);
    if (status != TK_SUCCESS) return status;
    if (dstMemory == srcMemory) return TK_SUCCESS;

    struct_TK_Bitmap converted;
    std::memset(&converted, 0, sizeof(converted));
    const struct_TK_Bitmap *from = src;
    MemoryRef fromMemory = srcMemory;
    if (!sameFormat(dst, src)) {
        status = convertBitmap(&converted, src, dst->BitsPerPixel, dst->Order);
        if (status != TK_SUCCESS) return status;
        from = &converted;
        fromMemory = resolve(&converted);
    }

    const int32_t width = std::min(dst->Width, from->Width);
    const int32_t height = std::min(dst->Height, from->Height);
    const int32_t bpp = dst->BitsPerPixel;
    const bool covered = from->Width >= dst->Width && from->Height >= dst->Height;
    bool remap = false;
    // Counts as the handles give them, held to the tables (a caller may have
    // overwritten them); both tables hold every index of the depth.
    const uint32_t fromColours = usedColours(from, fromMemory);
    const uint32_t dstColours = usedColours(dst, dstMemory);
    if (isPaletteDepth(bpp)) {
        if (covered)
            copyPalette(dst, dstMemory, from, fromMemory);
        else
            remap =
                dstColours != fromColours ||
                !std::equal(fromMemory->palette.begin(), fromMemory->palette.begin() + fromColours,
                            dstMemory->palette.begin(), [](const RGBQUAD &a, const RGBQUAD &b) {
                                return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen &&
                                       a.rgbRed == b.rgbRed;
                            });
    }
    std::vector<uint32_t> lookup;
    if (remap) {
        // Each source index maps to one destination entry.
        const uint32_t used = std::max<uint32_t>(dstColours, 1);
        lookup.resize(fromMemory->palette.size());
        for (size_t i = 0; i < lookup.size(); ++i) {
            const RGBQUAD &c = fromMemory->palette[i];
            lookup[i] = NearestColorIndex(dstMemory->palette.data(), used,
                                          {c.rgbRed, c.rgbGreen, c.rgbBlue});
        }
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *out = displayRow(dst, dstMemory, y);
        const uint8_t *in = displayRow(from, fromMemory, y);
        if (!remap) {
            copyPixels(out, 0, in, 0, width, bpp);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t index = indexAt(in, x, bpp);
            putIndex(out, x, bpp, index < lookup.size() ? lookup[index] : 0);
        }
    }
    release(&converted);
    return TK_SUCCESS;
}

}  // namespace tk
