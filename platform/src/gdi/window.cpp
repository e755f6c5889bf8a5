// Windows: each is a 32-bit client surface that window DCs paint into, also
// shown on the X display when there is one (gdi/window_display.h).
#include "gdi/gdi_objects.h"
#include "gdi/window_display.h"
#include "picture_limits.h"
#include "win_gdi.h"
#include "win_kernel.h"

using namespace platform_internal;

HWND CreateClientWindow(int width, int height, LPCWSTR title) {
    // A bad size is refused before it reaches the allocator.
    if (width <= 0 || height <= 0 || width > PictureLimits::maxWindowSide ||
        height > PictureLimits::maxWindowSide)
        return nullptr;
    auto window = makeObject<WindowObject>();
    if (!window) return nullptr;
    window->client = createSurface(width, height, 32, 4);
    if (!window->client) return nullptr;
    try {
        const size_t length = wcslen16(title);
        if (title) window->title.assign(title, title + length);
        window->title.push_back(0);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    uintptr_t handle;
    {
        std::lock_guard lock(platformMutex());
        handle = handleTable().add(HandleKind::Window, window);
    }
    // With an X display the window appears there too.
    if (handle != 0) showOnDisplay(handle, *window->client, window->title.data());
    return handleFromValue<HWND>(handle);
}

BOOL DestroyWindow(HWND window) {
    bool removed;
    {
        std::lock_guard lock(platformMutex());
        // DCs of the window keep its surface alive until they are released.
        removed = handleTable().remove(handleValue(window), HandleKind::Window) != nullptr;
    }
    if (removed) removeFromDisplay(handleValue(window));
    return removed ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
    std::lock_guard lock(platformMutex());
    return findWindow(window) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    return IsWindow(window) && isOnDisplay(handleValue(window)) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT *rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(platformMutex());
    auto object = findWindow(window);
    if (!object) return FALSE;
    *rect = RECT{0, 0, object->client->width, object->client->height};
    return TRUE;
}
