/*
 * Creates the shared screen surface and stock objects on first use, and ties device contexts to
 * the handle table and to what they have selected. addDc and removeDc are a pair: one counts the
 * context's stock palette as selected, the other undoes the selections, so that bitmaps and
 * palettes know whether they are in use. Nothing here takes the platform mutex; callers hold it
 * around these calls and the use of the shared state.
 */
#include "gdi/gdi_objects.h"

#include <new>

namespace platform_internal {
std::shared_ptr<Surface> screenSurface() {
    // The holder is never freed, so the screen outlives the destruction of other statics at exit.
    // If the surface could not be made, the next call tries again.
    static std::shared_ptr<Surface> *screen = new std::shared_ptr<Surface>;
    if (!*screen) *screen = createSurface(kScreenWidth, kScreenHeight, 32, 4);
    return *screen;
}

uintptr_t stockBitmap() {
    static uintptr_t handle = 0;
    // A failure leaves the handle at 0, so a later call starts afresh.
    if (handle == 0) {
        auto bitmap = makeObject<BitmapObject>();
        if (!bitmap) return 0;
        bitmap->surface = createSurface(1, 1, 1, 2);
        if (!bitmap->surface) return 0;
        bitmap->stock = true;
        handle = handleTable().add(HandleKind::Bitmap, bitmap);
    }
    return handle;
}

uintptr_t stockPalette() {
    static uintptr_t handle = 0;
    if (handle == 0) {
        auto palette = makeObject<PaletteObject>();
        if (!palette) return 0;
        PixelFormat sixteen;
        setSixteenColorTable(sixteen);
        try {
            palette->entries.resize(16);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        for (int i = 0; i < 16; ++i) {
            const Xrgb c = sixteen.colors[i];
            palette->entries[i] = {BYTE(redOf(c)), BYTE(greenOf(c)), BYTE(blueOf(c)), 0};
        }
        // Set before the palette is registered; DeleteObject relies on it to leave the palette in
        // place.
        palette->stock = true;
        handle = handleTable().add(HandleKind::Palette, palette);
    }
    return handle;
}

std::shared_ptr<DeviceContextObject> findDc(HDC dc) {
    return handleTable().findAs<DeviceContextObject>(handleValue(dc), HandleKind::DeviceContext);
}

std::shared_ptr<BitmapObject> findBitmap(uintptr_t handle) {
    return handleTable().findAs<BitmapObject>(handle, HandleKind::Bitmap);
}

std::shared_ptr<PaletteObject> findPalette(uintptr_t handle) {
    return handleTable().findAs<PaletteObject>(handle, HandleKind::Palette);
}

std::shared_ptr<WindowObject> findWindow(HWND window) {
    return handleTable().findAs<WindowObject>(handleValue(window), HandleKind::Window);
}

uintptr_t addDc(std::shared_ptr<DeviceContextObject> dc) {
    if (!dc) return 0;
    const uintptr_t palette = stockPalette();
    if (palette == 0) return 0;
    dc->paletteHandle = palette;
    dc->palette = findPalette(palette);
    const uintptr_t handle = handleTable().add(HandleKind::DeviceContext, dc);
    // Counted only once the context has a handle, so a failed add leaves the palette's count
    // unchanged.
    if (handle != 0) dc->palette->selections++;
    return handle;
}

// The caller must hold its own shared pointer to `dc`, since the table's reference is dropped at
// the end. Selections are undone first, or the bitmap and palette would stay marked as in use and
// could not be deleted.
void removeDc(uintptr_t handle, DeviceContextObject &dc) {
    if (dc.bitmap) {
        if (!dc.bitmap->stock) dc.bitmap->selectedInto = 0;
        dc.bitmap.reset();
        dc.bitmapHandle = 0;
    }
    if (dc.palette) {
        dc.palette->selections--;
        dc.palette.reset();
        dc.paletteHandle = 0;
    }
    handleTable().remove(handle, HandleKind::DeviceContext);
}

std::shared_ptr<Surface> dcSurface(const DeviceContextObject &dc) {
    // Looked up on each call, so a newly selected bitmap takes effect at once; screen and window
    // contexts keep the surface they were given.
    if (dc.kind == DcKind::Memory) return dc.bitmap ? dc.bitmap->surface : nullptr;
    return dc.target;
}

}  // namespace platform_internal
