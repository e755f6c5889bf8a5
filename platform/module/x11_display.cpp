// The X display plug-in module, over XCB: windows on the X server that show
// the platform's window surfaces.
//
// Each window keeps its picture in a server-side pixmap that is also the
// window's background, so the server itself repaints the window whenever it
// is uncovered, with no event handling on this side. Showing a picture puts
// it into the pixmap (in pieces that fit the server's largest request),
// clears the window to its background, and waits for the server's answer
// to one more request, so that once it returns the window shows the picture
// to every client of the server. Key presses and close requests are kept
// until the platform asks for them. XCB reports a broken connection as an
// error state rather than ending the process; every call then does nothing.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <unordered_map>
#include <vector>

#include "gdi/display_module.h"

namespace {

struct Display {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    xcb_gcontext_t gc = 0;
    xcb_visualid_t visual = 0;
    uint8_t depth = 0;
    bool swapBytes = false;  // the server keeps pixels most significant byte first
    size_t maxRequestBytes = 0;
    xcb_atom_t utf8String = XCB_NONE, netWmName = XCB_NONE;
    xcb_atom_t wmProtocols = XCB_NONE, wmDeleteWindow = XCB_NONE;
    std::unordered_map<xcb_window_t, xcb_pixmap_t> pixmaps;
    // The keyboard: the key symbols of each key code, from the first one.
    xcb_keycode_t firstKeycode = 0;
    uint8_t symbolsPerKeycode = 0;
    std::vector<xcb_keysym_t> keysyms;
    std::deque<DisplayEvent> pending;  // what came and was not asked for yet
};

// Events kept for the platform at most; older ones are dropped first.
constexpr size_t kMostPendingEvents = 256;

void loadKeyboard(Display *display);

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// A true-colour visual of 24 or 32 bits whose pixels are stored in 32 bits
// as x8r8g8b8: the layout of the platform's surfaces.
bool findVisual(const xcb_setup_t *setup, xcb_screen_t *screen, xcb_visualid_t *visual,
                uint8_t *depth) {
    bool thirtyTwoBits = false;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem;
         xcb_format_next(&f))
        if (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32 &&
            f.data->scanline_pad == 32)
            thirtyTwoBits = true;
    if (!thirtyTwoBits || (screen->root_depth != 24 && screen->root_depth != 32)) return false;
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen); d.rem;
         xcb_depth_next(&d)) {
        if (d.data->depth != screen->root_depth) continue;
        for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem;
             xcb_visualtype_next(&v)) {
            const xcb_visualtype_t *type = v.data;
            if (type->visual_id == screen->root_visual &&
                type->_class == XCB_VISUAL_CLASS_TRUE_COLOR && type->red_mask == 0xFF0000 &&
                type->green_mask == 0xFF00 && type->blue_mask == 0xFF) {
                *visual = type->visual_id;
                *depth = screen->root_depth;
                return true;
            }
        }
    }
    return false;
}

void *connect(const char *name) {
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(name, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection) xcb_disconnect(connection);
        return nullptr;
    }
    auto *display = new (std::nothrow) Display;
    if (!display) {
        xcb_disconnect(connection);
        return nullptr;
    }
    display->connection = connection;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    display->screen = screens.rem ? screens.data : nullptr;
    if (!display->screen ||
        !findVisual(setup, display->screen, &display->visual, &display->depth)) {
        xcb_disconnect(connection);
        delete display;
        return nullptr;
    }
    display->swapBytes = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    display->maxRequestBytes = size_t(xcb_get_maximum_request_length(connection)) * 4;
    display->gc = xcb_generate_id(connection);
    xcb_create_gc(connection, display->gc, display->screen->root, 0, nullptr);
    display->utf8String = internAtom(connection, "UTF8_STRING");
    display->netWmName = internAtom(connection, "_NET_WM_NAME");
    display->wmProtocols = internAtom(connection, "WM_PROTOCOLS");
    display->wmDeleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    loadKeyboard(display);
    return display;
}

void disconnect(void *handle) {
    auto *display = static_cast<Display *>(handle);
    if (!display) return;
    xcb_disconnect(display->connection);
    delete display;
}

int connected(void *handle) {
    auto *display = static_cast<Display *>(handle);
    return display && !xcb_connection_has_error(display->connection) ? 1 : 0;
}

void loadKeyboard(Display *display) {
    const xcb_setup_t *setup = xcb_get_setup(display->connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
        display->connection,
        xcb_get_keyboard_mapping(display->connection, setup->min_keycode, uint8_t(count)), nullptr);
    display->keysyms.clear();
    display->symbolsPerKeycode = 0;
    if (!reply) return;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(reply);
    const int length = xcb_get_keyboard_mapping_keysyms_length(reply);
    try {
        display->keysyms.assign(symbols, symbols + length);
        display->firstKeycode = setup->min_keycode;
        display->symbolsPerKeycode = reply->keysyms_per_keycode;
    } catch (const std::bad_alloc &) {
        display->keysyms.clear();
    }
    std::free(reply);
}

xcb_keysym_t keysymOf(const Display *display, xcb_keycode_t code) {
    if (display->symbolsPerKeycode == 0 || code < display->firstKeycode) return 0;
    const size_t at = size_t(code - display->firstKeycode) * display->symbolsPerKeycode;
    return at < display->keysyms.size() ? display->keysyms[at] : 0;
}

// Keeps the key presses and close requests of the connection's windows
// among the events the server sent, and drops the rest (errors included:
// nothing here waits for one).
void collectEvents(Display *display) {
    while (xcb_generic_event_t *event = xcb_poll_for_event(display->connection)) {
        DisplayEvent kept;
        switch (event->response_type & 0x7F) {
            case XCB_KEY_PRESS: {
                const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
                kept = DisplayEvent{key->event, DisplayEvent::KeyPress,
                                    keysymOf(display, key->detail)};
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                if (message->type == display->wmProtocols &&
                    message->data.data32[0] == display->wmDeleteWindow)
                    kept = DisplayEvent{message->window, DisplayEvent::CloseRequest, 0};
                break;
            }
            case XCB_MAPPING_NOTIFY:
                loadKeyboard(display);
                break;
            default:
                break;
        }
        std::free(event);
        if (kept.kind == 0 || display->pixmaps.count(kept.window) == 0) continue;
        if (display->pending.size() >= kMostPendingEvents) display->pending.pop_front();
        try {
            display->pending.push_back(kept);
        } catch (const std::bad_alloc &) {
        }
    }
}

int nextEvent(void *handle, int timeoutMs, DisplayEvent *event) {
    auto *display = static_cast<Display *>(handle);
    if (!display || !event) return -1;
    xcb_connection_t *c = display->connection;
    if (xcb_connection_has_error(c)) return -1;
    collectEvents(display);
    if (display->pending.empty() && timeoutMs > 0) {
        pollfd wait{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&wait, 1, timeoutMs);
        collectEvents(display);
    }
    if (display->pending.empty()) return xcb_connection_has_error(c) ? -1 : 0;
    *event = display->pending.front();
    display->pending.pop_front();
    return 1;
}

uint32_t openWindow(void *handle, int width, int height, const char *utf8Title) {
    auto *display = static_cast<Display *>(handle);
    if (!display || width <= 0 || height <= 0 || width > 65535 || height > 65535) return 0;
    xcb_connection_t *c = display->connection;
    if (xcb_connection_has_error(c)) return 0;
    try {
        display->pixmaps.reserve(display->pixmaps.size() + 1);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const xcb_window_t window = xcb_generate_id(c);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, display->depth, pixmap, display->screen->root, uint16_t(width),
                      uint16_t(height));
    const uint32_t values[] = {pixmap, display->screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(c, display->depth, window, display->screen->root, 0, 0, uint16_t(width),
                      uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, display->visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
    const char *title = utf8Title ? utf8Title : "";
    const uint32_t titleLength = uint32_t(std::strlen(title));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        titleLength, title);
    if (display->netWmName && display->utf8String)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, display->netWmName,
                            display->utf8String, 8, titleLength, title);
    // A window manager asks before it closes the window, instead of ending
    // the connection; the request comes as an event.
    if (display->wmProtocols && display->wmDeleteWindow)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, display->wmProtocols, XCB_ATOM_ATOM,
                            32, 1, &display->wmDeleteWindow);
    xcb_map_window(c, window);
    if (xcb_flush(c) <= 0) return 0;
    display->pixmaps.emplace(window, pixmap);
    return window;
}

void closeWindow(void *handle, uint32_t window) {
    auto *display = static_cast<Display *>(handle);
    if (!display) return;
    const auto found = display->pixmaps.find(window);
    if (found == display->pixmaps.end()) return;
    xcb_destroy_window(display->connection, window);
    xcb_free_pixmap(display->connection, found->second);
    display->pixmaps.erase(found);
    xcb_flush(display->connection);
    collectEvents(display);
    // What came for the window goes with it.
    for (auto at = display->pending.begin(); at != display->pending.end();)
        at = at->window == window ? display->pending.erase(at) : at + 1;
}

int show(void *handle, uint32_t window, const uint8_t *pixels, size_t stride, int width,
         int height) {
    auto *display = static_cast<Display *>(handle);
    if (!display || !pixels || width <= 0 || height <= 0) return 0;
    xcb_connection_t *c = display->connection;
    if (xcb_connection_has_error(c)) return 0;
    const auto found = display->pixmaps.find(window);
    if (found == display->pixmaps.end()) return 0;

    const size_t rowBytes = size_t(width) * 4;
    // A request carries a header of 24 bytes before its pixels.
    const size_t rowsPerRequest = std::max<size_t>(
        1, (display->maxRequestBytes > 64 ? display->maxRequestBytes - 64 : 0) / rowBytes);
    std::vector<uint8_t> band;
    for (int top = 0; top < height;) {
        const int rows = int(std::min<size_t>(rowsPerRequest, size_t(height - top)));
        const uint8_t *data = pixels + size_t(top) * stride;
        if (stride != rowBytes || display->swapBytes) {
            try {
                band.resize(rowBytes * size_t(rows));
            } catch (const std::bad_alloc &) {
                return 0;
            }
            for (int r = 0; r < rows; ++r) {
                const uint8_t *in = data + size_t(r) * stride;
                uint8_t *out = band.data() + size_t(r) * rowBytes;
                if (!display->swapBytes) {
                    std::memcpy(out, in, rowBytes);
                    continue;
                }
                for (int x = 0; x < width; ++x, in += 4, out += 4)
                    out[0] = in[3], out[1] = in[2], out[2] = in[1], out[3] = in[0];
            }
            data = band.data();
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, found->second, display->gc, uint16_t(width),
                      uint16_t(rows), 0, int16_t(top), 0, display->depth,
                      uint32_t(rowBytes * size_t(rows)), data);
        top += rows;
    }
    xcb_clear_area(c, 0, window, 0, 0, 0, 0);
    // One round trip: the server has handled every request above once its
    // answer is here.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    collectEvents(display);
    return xcb_connection_has_error(c) ? 0 : 1;
}

const DisplayModule kModule = {
    .header = {sizeof(DisplayModule), kDisplayModuleVersion, kDisplayModuleKind},
    .connect = connect,
    .disconnect = disconnect,
    .connected = connected,
    .openWindow = openWindow,
    .closeWindow = closeWindow,
    .show = show,
    .nextEvent = nextEvent,
};

}  // namespace

extern "C" const ExtimageModule *extimage_module(void) { return &kModule.header; }
