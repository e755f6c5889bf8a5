// Screen, window and memory device contexts, object selection and the
// device's capabilities.
#include "gdi/gdi_objects.h"
#include "gdi/surface_access.h"
#include "gdi/window_display.h"
#include "win_gdi.h"

using namespace platform_internal;

// Each call makes a new context, so each needs its own ReleaseDC. The context shares ownership of
// the surface it draws on, which therefore stays alive until the context is gone, even if the
// window goes first.
HDC GetDC(HWND window) {
    std::lock_guard lock(platformMutex());
    auto dc = makeObject<DeviceContextObject>();
    if (!dc) return nullptr;
    if (window == nullptr) {
        dc->kind = DcKind::Screen;
        dc->target = screenSurface();
    } else {
        auto windowObject = findWindow(window);
        if (!windowObject) return nullptr;
        dc->kind = DcKind::Window;
        dc->window = handleValue(window);
        dc->target = windowObject->client;
    }
    // Checked before the context enters the handle table, so a failure leaves no handle behind.
    if (!dc->target) return nullptr;
    return handleFromValue<HDC>(addDc(dc));
}

// The window must be the one the DC was taken for, null for a screen DC. Unregistering happens
// under the lock, presenting after it, so the mutex taken here is not held while the display is
// updated.
int ReleaseDC(HWND window, HDC dc) {
    std::shared_ptr<Surface> painted;
    {
        std::lock_guard lock(platformMutex());
        auto object = findDc(dc);
        if (!object || object->kind == DcKind::Memory) return 0;
        // The window may be gone already; its DCs are still released by value.
        if (object->window != handleValue(window)) return 0;
        // Copied before the context is removed, so the surface outlives it until it has been
        // presented. A screen DC leaves `painted` null and skips that step.
        if (object->kind == DcKind::Window) painted = object->target;
        removeDc(handleValue(dc), *object);
    }
    // What was painted through the context shows on the display.
    if (painted) presentOnDisplay(handleValue(window), *painted);
    return 1;
}

// `dc` may be null and is otherwise only checked to exist. The new context starts with the 1 x 1
// stock bitmap, so the first SelectObject has a previous bitmap to return.
HDC CreateCompatibleDC(HDC dc) {
    std::lock_guard lock(platformMutex());
    if (dc != nullptr && !findDc(dc)) return nullptr;
    const uintptr_t bitmapHandle = stockBitmap();
    if (bitmapHandle == 0) return nullptr;
    auto object = makeObject<DeviceContextObject>();
    if (!object) return nullptr;
    object->kind = DcKind::Memory;
    object->bitmapHandle = bitmapHandle;
    object->bitmap = findBitmap(bitmapHandle);
    return handleFromValue<HDC>(addDc(object));
}

BOOL DeleteDC(HDC dc) {
    std::lock_guard lock(platformMutex());
    auto object = findDc(dc);
    // Screen and window DCs are given back with ReleaseDC.
    if (!object || object->kind != DcKind::Memory) return FALSE;
    // This also releases the selected bitmap, which DeleteObject then accepts.
    removeDc(handleValue(dc), *object);
    return TRUE;
}

// Returns the bitmap selected before, which the caller can select again to free its own. With
// stock S in DC D, selecting A marks A as held by D and returns S; selecting S again clears that
// mark, and A can be deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    if (!context) return nullptr;
    const uintptr_t handle = handleValue(object);
    // Palettes are selected with SelectPalette; only bitmaps go here, and
    // only into memory DCs.
    auto bitmap = findBitmap(handle);
    if (!bitmap || context->kind != DcKind::Memory) return nullptr;
    const uintptr_t dcHandle = handleValue(dc);
    // This must come before the next test: the current bitmap is already marked as held by this DC
    // and would be refused.
    if (handle == context->bitmapHandle) return object;
    // A bitmap belongs to one DC at a time. Stock bitmaps are never marked, so any number of
    // memory DCs can share them.
    if (!bitmap->stock && bitmap->selectedInto != 0) return nullptr;

    // Read before the fields are overwritten, since it is the return value.
    const uintptr_t previous = context->bitmapHandle;
    if (context->bitmap && !context->bitmap->stock) context->bitmap->selectedInto = 0;
    if (!bitmap->stock) bitmap->selectedInto = dcHandle;
    context->bitmapHandle = handle;
    context->bitmap = bitmap;
    return handleFromValue<HGDIOBJ>(previous);
}

HGDIOBJ GetCurrentObject(HDC dc, UINT objectType) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    if (!context) return nullptr;
    switch (objectType) {
        case OBJ_BITMAP:
            return handleFromValue<HGDIOBJ>(context->bitmapHandle);
        case OBJ_PAL:
            // The stock palette is reported here too, unlike in selectedPalette.
            return handleFromValue<HGDIOBJ>(context->paletteHandle);
        default:
            return nullptr;
    }
}

DWORD GetObjectType(HGDIOBJ object) {
    std::lock_guard lock(platformMutex());
    HandleKind kind;
    if (!handleTable().kindOf(handleValue(object), kind)) return 0;
    switch (kind) {
        case HandleKind::DeviceContext: {
            // The lookup cannot fail, because the lock has been held since the kind was read.
            auto context = findDc(static_cast<HDC>(object));
            return context->kind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
        }
        case HandleKind::Bitmap:
            return OBJ_BITMAP;
        case HandleKind::Palette:
            return OBJ_PAL;
        default:
            return 0;
    }
}

int SetStretchBltMode(HDC dc, int mode) {
    // The valid modes run from 1 to 4, so a return of 0 can only mean failure.
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    if (!context) return 0;
    const int previous = context->stretchMode;
    context->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC dc) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    return context ? context->stretchMode : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    std::lock_guard lock(platformMutex());
    if (!findDc(dc)) return 0;
    // Every DC belongs to the one true-colour display device, whatever bitmap
    // a memory DC holds; the device has no palette.
    switch (index) {
        case HORZRES:
            return kScreenWidth;
        case VERTRES:
            return kScreenHeight;
        case BITSPIXEL:
            return 32;
        case PLANES:
            return 1;
        case NUMCOLORS:
            // The usual answer of a device with more than 8 bits per pixel, where a colour count
            // has no use.
            return -1;
        case RASTERCAPS:
            // RC_PALETTE is absent, which agrees with the palette size of 0 below.
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
                   RC_STRETCHDIB;
        case SIZEPALETTE:
            return 0;
        case LOGPIXELSX:
        case LOGPIXELSY:
            return 96;
        default:
            return 0;
    }
}

namespace platform_internal {

// The shared pointer lets the caller use the pixels after the lock is released, even if the bitmap
// or DC is deleted meanwhile. It does not keep other threads from drawing into them.
std::shared_ptr<Surface> surfaceOfDc(HDC dc) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    return context ? dcSurface(*context) : nullptr;
}

std::shared_ptr<Surface> surfaceOfBitmap(HBITMAP bitmap) {
    std::lock_guard lock(platformMutex());
    auto object = findBitmap(handleValue(bitmap));
    return object ? object->surface : nullptr;
}

HPALETTE selectedPalette(HDC dc) {
    std::lock_guard lock(platformMutex());
    auto context = findDc(dc);
    // The stock palette, which addDc puts into every new DC, counts as no selection, so a result
    // other than null means that a palette was chosen for this DC.
    if (!context || !context->palette || context->palette->stock) return nullptr;
    return handleFromValue<HPALETTE>(context->paletteHandle);
}

}  // namespace platform_internal
