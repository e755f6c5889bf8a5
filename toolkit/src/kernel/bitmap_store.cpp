#include "kernel/bitmap_store.h"

#include <cstring>
#include <new>

#include "kernel/large_block.h"

namespace tk {

namespace {

// The handle's shape must lie inside the memory it names, so that a handle
// whose fields were overwritten can never lead a reader outside it.
bool shapeFits(const struct_TK_Bitmap *bitmap, const BitmapMemory &memory) {
    if (bitmap->Width <= 0 || bitmap->Height <= 0 ||
        !PictureDepths::isPicture(bitmap->BitsPerPixel))
        return false;
    const size_t stride = rowStride(bitmap->Width, bitmap->BitsPerPixel);
    if (stride == 0 || bitmap->BytesPerLine < 0 || size_t(bitmap->BytesPerLine) < stride)
        return false;
    return uint64_t(bitmap->BytesPerLine) * uint64_t(bitmap->Height) <= memory.byteCount;
}

void clearMemoryFields(struct_TK_Bitmap *bitmap) {
    bitmap->MemoryId = 0;
    bitmap->MemoryGeneration = 0;
    bitmap->Size = 0;
    bitmap->Flags &= ~uint32_t(TK_BITMAP_ALLOCATED);
}

std::vector<RGBQUAD> grayRamp(uint32_t count) {
    std::vector<RGBQUAD> ramp(count);
    for (uint32_t i = 0; i < count; ++i) {
        const BYTE level = BYTE(i * 255 / (count - 1));
        ramp[i] = RGBQUAD{level, level, level, 0};
    }
    return ramp;
}

}  // namespace

size_t rowStride(int32_t width, int32_t bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0) return 0;
    const uint64_t bits = uint64_t(width) * uint64_t(bitsPerPixel);
    const uint64_t bytes = ((bits + 31) / 32) * 4;
    if (bytes > uint64_t(INT32_MAX)) return 0;
    return size_t(bytes);
}

int checkDimensions(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (width <= 0 || height <= 0 || !PictureDepths::isPicture(bitsPerPixel))
        return TK_ERR_INVALID_PARAM;
    if (width > Limits::maxSide || height > Limits::maxSide) return TK_ERR_NO_MEMORY;
    if (uint64_t(width) * uint64_t(height) > Limits::maxPixels) return TK_ERR_NO_MEMORY;
    return TK_SUCCESS;
}

MemoryRef resolve(const struct_TK_Bitmap *bitmap) {
    if (!bitmap) return MemoryRef();
    MemoryRef memory = memoryTable().find(memoryKeyOf(*bitmap));
    // The size of a memory never changes, so its shape is checked without
    // the table's lock.
    if (!memory || !shapeFits(bitmap, *memory)) return MemoryRef();
    return memory;
}

int allocate(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, int32_t bitsPerPixel,
             int32_t order, int32_t viewPerspective, const RGBQUAD *palette,
             uint32_t paletteCount) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    const int limits = checkDimensions(width, height, bitsPerPixel);
    if (limits != TK_SUCCESS) return limits;
    if (viewPerspective != TK_TOP_LEFT && viewPerspective != TK_BOTTOM_LEFT)
        return TK_ERR_INVALID_PARAM;
    // Gray is a layout of palette and 16-bit pictures only.
    const bool grayFits = order == TK_ORDER_GRAY && bitsPerPixel <= 16;
    if (order != TK_ORDER_RGB && order != TK_ORDER_BGR && !grayFits) return TK_ERR_INVALID_PARAM;

    // Within the limits a picture takes at most 2^28 pixels of 8 bytes plus
    // row padding, so the byte count fits in the handle's 32-bit size field.
    const size_t stride = rowStride(width, bitsPerPixel);
    const uint64_t byteCount = uint64_t(stride) * uint64_t(height);
    if (stride == 0 || byteCount > UINT32_MAX) return TK_ERR_NO_MEMORY;

    std::shared_ptr<BitmapMemory> memory;
    try {
        memory = std::make_shared<BitmapMemory>();
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    memory->pixels = allocateBlock(size_t(byteCount));
    if (!memory->pixels) return TK_ERR_NO_MEMORY;
    memory->byteCount = size_t(byteCount);

    uint32_t colorsUsed = 0;
    if (bitsPerPixel <= 8) {
        const uint32_t capacity = 1u << bitsPerPixel;
        // The table always holds every index the depth can express, so an
        // index beyond the colours in use still reads inside it.
        if (palette && paletteCount > 0 && order != TK_ORDER_GRAY) {
            colorsUsed = paletteCount < capacity ? paletteCount : capacity;
            memory->palette.assign(palette, palette + colorsUsed);
            memory->palette.resize(capacity, RGBQUAD{0, 0, 0, 0});
        } else {
            colorsUsed = capacity;
            memory->palette = grayRamp(capacity);
        }
    }

    struct_TK_Bitmap fresh;
    std::memset(&fresh, 0, sizeof(fresh));
    fresh.uStructSize = sizeof(struct_TK_Bitmap);
    fresh.Width = width;
    fresh.Height = height;
    fresh.BitsPerPixel = bitsPerPixel;
    fresh.BytesPerLine = int32_t(stride);
    fresh.Order = order;
    fresh.ViewPerspective = viewPerspective;
    fresh.Flags = TK_BITMAP_ALLOCATED;
    fresh.Size = uint32_t(byteCount);
    fresh.ColorsUsed = colorsUsed;

    const MemoryKey key = memoryTable().add(std::move(memory));
    if (key.id == 0) return TK_ERR_NO_MEMORY;
    fresh.MemoryId = key.id;
    fresh.MemoryGeneration = key.generation;
    // The old memory goes only once the new one exists: a failed allocation
    // leaves the handle as it was.
    release(bitmap);
    *bitmap = fresh;
    return TK_SUCCESS;
}

void release(struct_TK_Bitmap *bitmap) {
    if (!bitmap) return;
    // Dropped here, outside the table's lock; freed unless an operation on
    // another thread still holds it.
    memoryTable().remove(memoryKeyOf(*bitmap));
    clearMemoryFields(bitmap);
}

void transfer(struct_TK_Bitmap *to, struct_TK_Bitmap *from) {
    if (!to || !from || to == from) return;
    const bool sameMemory =
        to->MemoryId == from->MemoryId && to->MemoryGeneration == from->MemoryGeneration;
    if (!sameMemory) release(to);

    const uint32_t keptFlags = to->Flags & ~uint32_t(TK_BITMAP_ALLOCATED);
    const COLORREF transparent = to->TransparentColor;
    const COLORREF background = to->BackgroundColor;
    const int32_t accessCount = to->AccessCount;
    *to = *from;
    to->Flags = keptFlags | (from->Flags & TK_BITMAP_ALLOCATED);
    to->TransparentColor = transparent;
    to->BackgroundColor = background;
    to->AccessCount = accessCount;
    clearMemoryFields(from);
}

uint32_t liveCount() { return memoryTable().liveCount(); }

}  // namespace tk
