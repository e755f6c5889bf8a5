// Device bitmaps: creation, deletion and description.
#include <cstring>

#include "gdi/gdi_objects.h"
#include "picture_depths.h"
#include "win_gdi.h"

using namespace platform_internal;

namespace {

// Device bitmap rows are padded to 2 bytes.
constexpr int kDeviceRowAlignment = 2;

// Callers pass the result of createSurface straight in, so a surface that could not be made ends
// here as a null handle. The pixels are built before the platform mutex is taken, which then
// covers only the entry into the handle table.
HBITMAP addBitmap(std::shared_ptr<Surface> surface) {
    if (!surface) return nullptr;
    auto bitmap = makeObject<BitmapObject>();
    if (!bitmap) return nullptr;
    bitmap->surface = std::move(surface);
    std::lock_guard lock(platformMutex());
    return handleFromValue<HBITMAP>(handleTable().add(HandleKind::Bitmap, bitmap));
}

}  // namespace

// The DC is only checked to exist; nothing is read from it. Its lock ends with the inner block,
// before any pixels are allocated.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    {
        std::lock_guard lock(platformMutex());
        if (!findDc(dc)) return nullptr;
    }
    if (width < 0 || height < 0) return nullptr;
    // A zero size gives a 1 x 1 monochrome bitmap; any other size the
    // display's 32-bit layout, whatever bitmap the DC holds.
    if (width == 0 || height == 0) return addBitmap(createSurface(1, 1, 1, kDeviceRowAlignment));
    return addBitmap(createSurface(width, height, 32, kDeviceRowAlignment));
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits) {
    if (planes != 1 || width < 0 || height < 0) return nullptr;
    if (!PictureDepths::isDevice(int32_t(bitsPerPixel))) return nullptr;
    if (width == 0 || height == 0) return addBitmap(createSurface(1, 1, 1, kDeviceRowAlignment));
    // The stride comes from the new surface and also sets how much is read from the caller: 5
    // pixels of 8 bits take 5 bytes, padded to 6, so a height of 2 reads 12 bytes from `bits`,
    // which must hold that many.
    auto surface = createSurface(width, height, int(bitsPerPixel), kDeviceRowAlignment);
    if (!surface) return nullptr;
    // The caller's rows have the same 2-byte padding as the bitmap's own.
    if (bits) std::memcpy(surface->pixels, bits, size_t(surface->stride) * size_t(height));
    return addBitmap(std::move(surface));
}

// Deletes bitmaps and palettes only; a DC or window handle gives FALSE. Removal drops the handle,
// while code that already holds a shared pointer to the surface keeps its pixels alive.
BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(platformMutex());
    const uintptr_t handle = handleValue(object);
    HandleKind kind;
    if (!handleTable().kindOf(handle, kind)) return FALSE;
    if (kind == HandleKind::Bitmap) {
        auto bitmap = findBitmap(handle);
        if (bitmap->stock) return TRUE;  // stock objects stay
        // A bitmap still in a memory DC is refused, since that DC would go on reporting a handle
        // that no longer exists. Selecting another bitmap or deleting the DC clears the mark.
        if (bitmap->selectedInto != 0) return FALSE;
        handleTable().remove(handle, kind);
        return TRUE;
    }
    if (kind == HandleKind::Palette) {
        auto palette = findPalette(handle);
        if (palette->stock) return TRUE;
        // Palettes keep a count where bitmaps keep one owner, because several DCs can hold the
        // same palette at once.
        if (palette->selections > 0) return FALSE;
        handleTable().remove(handle, kind);
        return TRUE;
    }
    return FALSE;
}

// A null buffer asks for the size needed, and a buffer that is too small gets nothing and returns
// 0. Bitmaps are tried first, then palettes; other kinds of handle return 0.
int GetObject(HGDIOBJ object, int bufferSize, void *buffer) {
    std::lock_guard lock(platformMutex());
    const uintptr_t handle = handleValue(object);
    if (auto bitmap = findBitmap(handle)) {
        if (!buffer) return int(sizeof(BITMAP));
        if (bufferSize < int(sizeof(BITMAP))) return 0;
        const Surface &surface = *bitmap->surface;
        BITMAP description{};
        description.bmType = 0;
        description.bmWidth = surface.width;
        description.bmHeight = surface.height;
        // This is the real distance between rows, padding included, so it can be more than the
        // pixels of a row need.
        description.bmWidthBytes = surface.stride;
        description.bmPlanes = 1;
        description.bmBitsPixel = WORD(surface.format.bitsPerPixel);
        description.bmBits = nullptr;
        std::memcpy(buffer, &description, sizeof description);
        return int(sizeof(BITMAP));
    }
    if (auto palette = findPalette(handle)) {
        if (!buffer) return int(sizeof(WORD));
        if (bufferSize < int(sizeof(WORD))) return 0;
        // A palette is described by its number of entries alone, as one WORD; the colours are not
        // copied.
        const WORD count = WORD(palette->entries.size());
        std::memcpy(buffer, &count, sizeof count);
        return int(sizeof(WORD));
    }
    return 0;
}

int GetObjectW(HGDIOBJ object, int bufferSize, void *buffer) {
    return GetObject(object, bufferSize, buffer);
}
