// Windows: each is a 32-bit client surface that window DCs paint into.
#include "gdi/gdi_objects.h"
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
    std::lock_guard lock(platformMutex());
    return handleFromValue<HWND>(handleTable().add(HandleKind::Window, window));
}

BOOL DestroyWindow(HWND window) {
    std::lock_guard lock(platformMutex());
    // DCs of the window keep its surface alive until they are released.
    return handleTable().remove(handleValue(window), HandleKind::Window) ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
    std::lock_guard lock(platformMutex());
    return findWindow(window) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, RECT *rect) {
    if (!rect) return FALSE;
    std::lock_guard lock(platformMutex());
    auto object = findWindow(window);
    if (!object) return FALSE;
    *rect = RECT{0, 0, object->client->width, object->client->height};
    return TRUE;
}
