// Kernel module: bitmap handles, creation, access, filling and freeing.
#include <algorithm>
#include <cstring>

#include "kernel/handle_checks.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_fill.h"
#include "kernel/pixel_rows.h"
#include "nearest_color.h"
#include "picture_depths.h"

namespace tk {

int beginAccess(struct_TK_Bitmap *bitmap) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    ++bitmap->AccessCount;
    return TK_SUCCESS;
}

int endAccess(struct_TK_Bitmap *bitmap) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;
    // A bitmap replaced between begin and end starts with a count of 0; the
    // count never goes below it.
    if (bitmap->AccessCount > 0) --bitmap->AccessCount;
    return TK_SUCCESS;
}

int createBitmap(struct_TK_Bitmap *bitmap, uint32_t structSize, uint32_t memoryKind, int32_t width,
                 int32_t height, int32_t bitsPerPixel, int32_t order, const RGBQUAD *palette,
                 int32_t viewPerspective, const void *data, uint32_t dataSize) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    // Kinds 0 and 1 both name ordinary memory, the only kind there is here.
    if (memoryKind > 1) return TK_ERR_INVALID_PARAM;
    if (!isValidFormat(bitsPerPixel, order)) return TK_ERR_INVALID_PARAM;
    if (viewPerspective != TK_TOP_LEFT && viewPerspective != TK_BOTTOM_LEFT)
        return TK_ERR_INVALID_PARAM;
    const int limits = checkDimensions(width, height, bitsPerPixel);
    if (limits != TK_SUCCESS) return limits;
    const uint64_t needed = uint64_t(rowStride(width, bitsPerPixel)) * uint64_t(height);
    if (data && dataSize < needed) return TK_ERR_INVALID_PARAM;

    const uint32_t paletteCount = isPaletteDepth(bitsPerPixel) && palette ? 1u << bitsPerPixel : 0;
    const int status = allocate(bitmap, width, height, bitsPerPixel, order, viewPerspective,
                                palette, paletteCount);
    if (status != TK_SUCCESS) return status;
    if (data) {
        auto memory = resolve(bitmap);
        if (!memory) return TK_FAILURE;
        std::memcpy(memory->pixels, data, size_t(needed));
    }
    return TK_SUCCESS;
}

int initBitmapHandle(struct_TK_Bitmap *bitmap, uint32_t structSize, int32_t width, int32_t height,
                     int32_t bitsPerPixel) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    if (width < 0 || height < 0 || !PictureDepths::isPicture(bitsPerPixel))
        return TK_ERR_INVALID_PARAM;
    // The handle only describes a shape: whatever it named before is not
    // freed, and it names no memory afterwards.
    std::memset(bitmap, 0, sizeof(*bitmap));
    bitmap->uStructSize = sizeof(struct_TK_Bitmap);
    bitmap->Width = width;
    bitmap->Height = height;
    bitmap->BitsPerPixel = bitsPerPixel;
    bitmap->BytesPerLine = int32_t(rowStride(width, bitsPerPixel));
    bitmap->Order = TK_ORDER_BGR;
    bitmap->ViewPerspective = TK_TOP_LEFT;
    return TK_SUCCESS;
}

int freeBitmap(struct_TK_Bitmap *bitmap) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    // A handle that names nothing (never filled, already freed, a stale
    // copy) is left alone: freeing it is harmless.
    release(bitmap);
    return TK_SUCCESS;
}

int fillBitmap(struct_TK_Bitmap *bitmap, COLORREF color) {
    MemoryRef memory;
    const int status = requireBitmap(bitmap, &memory);
    if (status != TK_SUCCESS) return status;

    const FillPattern pattern = fillPatternFor(bitmap, memory, color);

    // With a paint region only the pixels inside it change: that is how a
    // colour is painted over (region from the colour, fill, free region).
    if (memory->region) {
        for (const RECT &box : memory->region->rectangles()) {
            const int32_t x0 = std::max<int32_t>(box.left, 0);
            const int32_t x1 = std::min<int32_t>(box.right, bitmap->Width);
            const int32_t y0 = std::max<int32_t>(box.top, 0);
            const int32_t y1 = std::min<int32_t>(box.bottom, bitmap->Height);
            for (int32_t y = y0; y < y1 && x0 < x1; ++y)
                fillSpan(displayRow(bitmap, memory, y), pattern, x0, x1);
        }
        return TK_SUCCESS;
    }
    fillSpan(memory->pixels, pattern, 0, bitmap->Width);
    const size_t stride = size_t(bitmap->BytesPerLine);
    for (int32_t y = 1; y < bitmap->Height; ++y)
        std::memcpy(memory->pixels + size_t(y) * stride, memory->pixels, stride);
    return TK_SUCCESS;
}

}  // namespace tk
