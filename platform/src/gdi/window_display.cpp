#include "gdi/window_display.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "gdi/display_module.h"
#include "kernel/module_loading.h"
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
};

// Made on first use and never destroyed, so that windows destroyed by
// static destructors at exit still find it.
DisplayState &state() {
    static DisplayState *shared = new DisplayState;
    return *shared;
}

const DisplayModule *openModule() {
    using Entry = decltype(&extimage_display_entry);
    const auto entry = reinterpret_cast<Entry>(openModuleBeside(
        reinterpret_cast<const void *>(&showOnDisplay), kDisplayModuleStem, kDisplayModuleEntry));
    const DisplayModule *module = entry ? entry(sizeof(DisplayModule)) : nullptr;
    if (!module || !module->connect || !module->disconnect || !module->connected ||
        !module->openWindow || !module->closeWindow || !module->show)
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

}  // namespace platform_internal
