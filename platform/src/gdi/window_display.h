// Windows on an X display. When DISPLAY names a display as a window is made,
// the window also appears there, as a real window of its client size, and
// shows what its client surface holds each time a device context of the
// window is released. The surface stays what device contexts paint into and
// what GetPixel reads, so a program works the same with a display as
// without one. The X code is a plug-in module (gdi/display_module.h), opened
// with the first window made while DISPLAY is set: a program that makes no
// window never maps the X library.
#pragma once

#include <cstdint>

#include "gdi/device_surface.h"
#include "win_gdi.h"
#include "win_types.h"

namespace platform_internal {

// Shows the new window `window` (its handle value) on the display, when
// there is one; the surface's present pixels are its first picture.
void showOnDisplay(uintptr_t window, const Surface &client, const WCHAR *title);
// Puts what the surface holds into the window on the display, if it has one.
void presentOnDisplay(uintptr_t window, const Surface &client);
// Takes the window off the display, if it is there.
void removeFromDisplay(uintptr_t window);
// True when the window is shown on a display.
bool isOnDisplay(uintptr_t window);
// Waits for the next message of `window` (0: of any window) on the display:
// a key press as WM_KEYDOWN with the key's virtual-key code, a request to
// close as WM_CLOSE. False, at once, when no window is on a display (or the
// display is gone).
bool nextMessage(uintptr_t window, MSG *message);

}  // namespace platform_internal
