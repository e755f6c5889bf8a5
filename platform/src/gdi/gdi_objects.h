// The objects behind device-context, bitmap, palette and window handles,
// and the shared lookups of the GDI functions. Unless a function says
// otherwise, the caller holds platformMutex().
#pragma once

#include <memory>
#include <new>
#include <vector>

#include "gdi/device_surface.h"
#include "kernel/handle_table.h"
#include "win_types.h"

namespace platform_internal {

struct BitmapObject : HandleObject {
    std::shared_ptr<Surface> surface;
    uintptr_t selectedInto = 0;  // the memory DC holding it, 0 when none
    bool stock = false;          // the default bitmap of memory DCs: never deleted
};

struct PaletteObject : HandleObject {
    std::vector<PALETTEENTRY> entries;
    int selections = 0;  // device contexts it is selected into
    bool stock = false;  // the default palette of every DC: never deleted
};

struct WindowObject : HandleObject {
    std::shared_ptr<Surface> client;
    std::vector<WCHAR> title;  // zero-terminated
};

enum class DcKind { Screen, Window, Memory };

struct DeviceContextObject : HandleObject {
    DcKind kind = DcKind::Memory;
    uintptr_t window = 0;             // the window of a window DC
    std::shared_ptr<Surface> target;  // screen and window DCs: what they paint into
    uintptr_t bitmapHandle = 0;       // memory DCs: the selected bitmap
    std::shared_ptr<BitmapObject> bitmap;
    uintptr_t paletteHandle = 0;  // the selected palette (the stock one at first)
    std::shared_ptr<PaletteObject> palette;
    int stretchMode = BLACKONWHITE;
};

// A new object, or null when memory runs out.
template <class T>
std::shared_ptr<T> makeObject() {
    try {
        return std::make_shared<T>();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// The process-wide screen surface, made on first use (null if memory ran out).
std::shared_ptr<Surface> screenSurface();
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// Stock objects, made on first use; 0 when memory ran out.
uintptr_t stockBitmap();
uintptr_t stockPalette();

std::shared_ptr<DeviceContextObject> findDc(HDC dc);
std::shared_ptr<BitmapObject> findBitmap(uintptr_t handle);
std::shared_ptr<PaletteObject> findPalette(uintptr_t handle);
std::shared_ptr<WindowObject> findWindow(HWND window);

// A new DC with the stock palette selected; 0 when it cannot be made.
uintptr_t addDc(std::shared_ptr<DeviceContextObject> dc);
// Drops a DC's selections and removes its handle.
void removeDc(uintptr_t handle, DeviceContextObject &dc);

// What a DC paints into: its target, or the bitmap selected into it.
std::shared_ptr<Surface> dcSurface(const DeviceContextObject &dc);

}  // namespace platform_internal
