#include "gdi/window_display.h"

#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "gdi/display_module.h"
#include "kernel/handle_table.h"
#include "win_kernel.h"

namespace platform_internal {

namespace {

// One connection for the process, made with the first window shown and
// kept. Calls into the module are made one at a time.
struct DisplayState {
    std::mutex mutex;
    bool moduleOpened = false;
    const DisplayModule *module = nullptr;
    void *display = nullptr;
    std::string displayName;  // what DISPLAY named when the connection was made
    std::unordered_map<uintptr_t, uint32_t> windows;  // handle value -> X window
    std::atomic<bool> anyShown{false};
    std::deque<MSG> waiting;  // messages of other windows than the one asked for
};

// How long one wait for the display's events holds the state: other threads
// present their windows in between.
constexpr int kWaitSlice = 50;  // milliseconds

// The virtual-key code of an X key symbol; 0 for keys without one here.
WPARAM virtualKeyOf(uint32_t keysym) {
    switch (keysym) {
        case 0xFF0D:
            return VK_RETURN;
        case 0xFF1B:
            return VK_ESCAPE;
        case 0x0020:
            return VK_SPACE;
        case 0xFF55:
            return VK_PRIOR;
        case 0xFF56:
            return VK_NEXT;
        case 0xFF57:
            return VK_END;
        case 0xFF50:
            return VK_HOME;
        case 0xFF51:
            return VK_LEFT;
        case 0xFF52:
            return VK_UP;
        case 0xFF53:
            return VK_RIGHT;
        case 0xFF54:
            return VK_DOWN;
        default:
            break;
    }
    // Letters as their capitals, digits as themselves.
    if (keysym >= 'a' && keysym <= 'z') return WPARAM(keysym - 'a' + 'A');
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) return WPARAM(keysym);
    return 0;
}

bool matches(const MSG &message, uintptr_t window) {
    return window == 0 || handleValue(message.hwnd) == window;
}

// Made on first use and never destroyed, so that windows destroyed by
// static destructors at exit still find it.
DisplayState &state() {
    static DisplayState *shared = new DisplayState;
    return *shared;
}

const DisplayModule *openModule() {
    // Found from the platform library (a null anchor).
    const DisplayModule *module = extimageOpenModule<DisplayModule>(
        nullptr, kDisplayModuleFile, kDisplayModuleKind, kDisplayModuleVersion, nullptr);
    if (!module || !module->connect || !module->disconnect || !module->connected ||
        !module->openWindow || !module->closeWindow || !module->show || !module->nextEvent)
        return nullptr;
    return module;
}

}  // namespace

void showOnDisplay(uintptr_t window, const Surface &client, const WCHAR *title) {
    const char *name = std::getenv("DISPLAY");
    if (!name || !*name) return;
    DisplayState &shared = state();
    std::lock_guard lock(shared.mutex);
    if (!shared.moduleOpened) {
        shared.module = openModule();
        shared.moduleOpened = true;
    }
    if (!shared.module) return;
    // A connection that broke (its server and windows are gone), or made to
    // another display than DISPLAY names now, is replaced; a display that
    // cannot be reached now is tried again with the next window.
    if (shared.display &&
        (!shared.module->connected(shared.display) || shared.displayName != name)) {
        shared.module->disconnect(shared.display);
        shared.display = nullptr;
        shared.windows.clear();
    }
    if (!shared.display) {
        shared.display = shared.module->connect(name);
        if (!shared.display) return;
        shared.displayName = name;
    }
    std::string utf8Title;
    if (title && !Utf16ToUtf8(title, utf8Title)) utf8Title.clear();
    try {
        shared.windows.reserve(shared.windows.size() + 1);
    } catch (const std::bad_alloc &) {
        return;
    }
    const uint32_t shown =
        shared.module->openWindow(shared.display, client.width, client.height, utf8Title.c_str());
    if (shown == 0) return;
    shared.windows.emplace(window, shown);
    shared.anyShown = true;
    shared.module->show(shared.display, shown, client.pixels, size_t(client.stride), client.width,
                        client.height);
}

void presentOnDisplay(uintptr_t window, const Surface &client) {
    DisplayState &shared = state();
    if (!shared.anyShown) return;  // no window on a display: nothing to wait for
    std::lock_guard lock(shared.mutex);
    const auto found = shared.windows.find(window);
    if (found == shared.windows.end()) return;
    shared.module->show(shared.display, found->second, client.pixels, size_t(client.stride),
                        client.width, client.height);
}

void removeFromDisplay(uintptr_t window) {
    DisplayState &shared = state();
    if (!shared.anyShown) return;
    std::lock_guard lock(shared.mutex);
    const auto found = shared.windows.find(window);
    if (found == shared.windows.end()) return;
    shared.module->closeWindow(shared.display, found->second);
    shared.windows.erase(found);
}

bool isOnDisplay(uintptr_t window) {
    DisplayState &shared = state();
    if (!shared.anyShown) return false;
    std::lock_guard lock(shared.mutex);
    return shared.windows.count(window) != 0;
}

bool nextMessage(uintptr_t window, MSG *message) {
    DisplayState &shared = state();
    for (;;) {
        std::lock_guard lock(shared.mutex);
        for (auto at = shared.waiting.begin(); at != shared.waiting.end(); ++at)
            if (matches(*at, window)) {
                *message = *at;
                shared.waiting.erase(at);
                return true;
            }
        if (shared.windows.empty() || !shared.display) return false;
        DisplayEvent event;
        const int got = shared.module->nextEvent(shared.display, kWaitSlice, &event);
        if (got < 0) return false;
        if (got == 0) continue;
        uintptr_t from = 0;
        for (const auto &[handle, shown] : shared.windows)
            if (shown == event.window) from = handle;
        if (from == 0) continue;
        MSG made{};
        made.hwnd = handleFromValue<HWND>(from);
        if (event.kind == DisplayEvent::CloseRequest) {
            made.message = WM_CLOSE;
        } else {
            made.message = WM_KEYDOWN;
            made.wParam = virtualKeyOf(event.keysym);
            if (made.wParam == 0) continue;
        }
        if (matches(made, window)) {
            *message = made;
            return true;
        }
        try {
            shared.waiting.push_back(made);
        } catch (const std::bad_alloc &) {
        }
    }
}

}  // namespace platform_internal
