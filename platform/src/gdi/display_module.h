// The X display plug-in module: what the platform asks of the X server to
// show windows there, built with the X client library into
// extimage_display_x11.so in the module folder, which the platform opens
// when the first window is made while DISPLAY names a display. A program
// that makes no window never maps the X library.
#pragma once

#include <cstddef>
#include <cstdint>

#include "module.h"

// What happened in a window on the display.
struct DisplayEvent {
    enum Kind : uint32_t { KeyPress = 1, CloseRequest = 2 };
    uint32_t window = 0;
    uint32_t kind = 0;
    uint32_t keysym = 0;  // KeyPress: the X key symbol of the key
};

// The module's table (module.h), of kind "display".
struct DisplayModule {
    ExtimageModule header;
    // A connection to the display `name`, or null when there is none (or it
    // cannot show 32-bit pictures).
    void *(*connect)(const char *name);
    // Ends the connection; its windows go with it.
    void (*disconnect)(void *display);
    // 1 while the connection works, 0 once it is broken (the server is gone).
    int (*connected)(void *display);
    // A new window of that client size on the display, shown at once; 0 when
    // it cannot be made.
    uint32_t (*openWindow)(void *display, int width, int height, const char *utf8Title);
    void (*closeWindow)(void *display, uint32_t window);
    // Shows the picture (rows of x8r8g8b8 pixels, top row first, `stride`
    // bytes apart) in the window, and returns once the server has it: 1, or
    // 0 when the display is gone.
    int (*show)(void *display, uint32_t window, const uint8_t *pixels, size_t stride, int width,
                int height);
    // The next key press in, or request to close, one of the connection's
    // windows, waiting up to `timeoutMs` for one: 1 with *event filled, 0
    // when none came, -1 once the display is gone.
    int (*nextEvent)(void *display, int timeoutMs, DisplayEvent *event);
};

inline constexpr char kDisplayModuleFile[] = "extimage_display_x11.so";
inline constexpr char kDisplayModuleKind[] = "display";
inline constexpr uint32_t kDisplayModuleVersion = 1;
