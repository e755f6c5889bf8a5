// The messages of windows on a display (gdi/window_display.h).
#include "gdi/window_display.h"
#include "kernel/handle_table.h"
#include "win_gdi.h"

using namespace platform_internal;

BOOL GetMessageW(MSG *msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg || filterMin != 0 || filterMax != 0) return -1;
    if (window && !IsWindow(window)) return -1;
    return nextMessage(handleValue(window), msg) ? 1 : -1;
}
