/*
 * Runs a private Xvfb server as a child process, points DISPLAY at it, and looks at or drives its
 * windows as a separate client. The constructor learns the display number through a pipe and
 * records the server only once that number has arrived. Each query then opens its own connection,
 * finds the window by title and returns false if any step fails. The destructor stops the server
 * and puts DISPLAY back as it was.
 */
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace testsupport {

namespace {

// The name of a window: its WM_NAME property.
std::string windowName(xcb_connection_t *c, xcb_window_t window) {
    // The length is in four-byte units, so at most 4096 bytes of the name are read.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024), nullptr);
    if (!reply) return {};
    const std::string name(static_cast<const char *>(xcb_get_property_value(reply)),
                           size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

using Connection = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)>;

// The top-level window with that title, or XCB_NONE.
xcb_window_t findWindow(xcb_connection_t *c, const std::string &title) {
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return XCB_NONE;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    // Only direct children of the root are searched; if several share the title, the last one
    // listed wins.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (windowName(c, children[i]) == title) found = children[i];
    std::free(tree);
    return found;
}

// Creates the atom if the server does not know it yet; without a reply the result is XCB_NONE.
xcb_atom_t atomNamed(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// Sends the event and waits until the server has handled it.
bool sendAndSync(xcb_connection_t *c, xcb_window_t window, uint32_t mask, const void *event) {
    xcb_send_event(c, 0, window, mask, static_cast<const char *>(event));
    // The server handles one client's requests in order, so the reply to this otherwise unneeded
    // query shows that the event has been dealt with. Waiting for it also flushes the queued
    // event.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return !xcb_connection_has_error(c);
}

}  // namespace

// Tries each folder of PATH in turn and skips empty entries, which a shell would take as the
// current folder.
bool onPath(const std::string &program) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = folders.find(':', start);
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

XvfbServer::XvfbServer() {
    // Saved before any early return, because the destructor restores DISPLAY even when no server
    // was started.
    if (const char *current = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        savedDisplay_ = current;
    }
    if (!onPath("Xvfb")) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    const pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (child == 0) {
        // The server writes the display number it picked to the pipe.
        close(fds[0]);
        // The write end stays open across exec, so the server can be told its descriptor number.
        const std::string fd = std::to_string(fds[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        // If exec fails, the exit closes the pipe and the parent reads end of file instead of a
        // number.
        _exit(127);
    }
    // While the parent held this end open, it would never see end of file from a child that died.
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char buffer[32];
    // The number may arrive in pieces, so reading goes on until the newline. Each wait lasts up to
    // 20 seconds.
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0) {
        const ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got <= 0) break;
        number.append(buffer, size_t(got));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    // The child is stopped and reaped here, and DISPLAY still has its earlier value.
    if (number.empty()) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return;
    }
    pid_ = child;
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Reaps the server, so that it is gone before the next test starts and leaves no zombie.
        waitpid(pid_, nullptr, 0);
    }
    if (hadDisplay_)
        setenv("DISPLAY", savedDisplay_.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

bool XvfbServer::readWindow(const std::string &title, int *width, int *height,
                            std::vector<uint32_t> *pixels) const {
    if (!started()) return false;
    xcb_connection_t *c = xcb_connect(display_.c_str(), nullptr);
    // Takes ownership before the error check, since xcb_connect returns an object that must be
    // disconnected even when connecting failed.
    Connection connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    const xcb_window_t found = findWindow(c, title);
    if (found == XCB_NONE) return false;

    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, found), nullptr);
    if (!geometry) return false;
    *width = geometry->width;
    *height = geometry->height;
    std::free(geometry);
    // All planes of the whole window are requested. The server refuses this for a window that is
    // not viewable, and the missing reply ends in false.
    xcb_get_image_reply_t *image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, found, 0, 0,
                                          uint16_t(*width), uint16_t(*height), ~0u),
                            nullptr);
    if (!image) return false;
    const uint8_t *data = xcb_get_image_data(image);
    const size_t bytes = size_t(xcb_get_image_data_length(image));
    pixels->assign(size_t(*width) * size_t(*height), 0);
    // Assumes four bytes per pixel without row padding: 48 x 32 pixels need 6144 bytes. With less
    // data the pixels stay zero and the call returns false.
    if (bytes >= pixels->size() * 4)
        for (size_t i = 0; i < pixels->size(); ++i) {
            uint32_t value;
            std::memcpy(&value, data + i * 4, 4);
            (*pixels)[i] = value & 0xFFFFFF;
        }
    std::free(image);
    return bytes >= pixels->size() * 4;
}

bool XvfbServer::waitForWindow(const std::string &title, int milliseconds) const {
    if (!started()) return false;
    xcb_connection_t *c = xcb_connect(display_.c_str(), nullptr);
    Connection connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    // Looks once even for 0 milliseconds; 100 gives six looks, 20 ms apart. The time spent on the
    // searches themselves is not counted.
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        if (findWindow(c, title) != XCB_NONE) return true;
        usleep(20000);
    }
    return false;
}

bool XvfbServer::pressKey(const std::string &title, uint32_t keysym) const {
    if (!started()) return false;
    xcb_connection_t *c = xcb_connect(display_.c_str(), nullptr);
    Connection connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    const xcb_window_t window = findWindow(c, title);
    if (window == XCB_NONE) return false;
    // The key code whose first key symbol is the one asked for.
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_get_keyboard_mapping_reply_t *mapping = xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (!mapping) return false;
    const xcb_keysym_t *symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    xcb_keycode_t code = 0;
    // The symbols form one flat list with `perCode` entries per key. With a lowest code of 8 and 7
    // symbols per key, a match at index 14 means code 10. Symbols reached only with a modifier are
    // not considered.
    for (int i = 0; perCode > 0 && i < length; i += perCode)
        if (symbols[i] == keysym) {
            code = xcb_keycode_t(setup->min_keycode + i / perCode);
            break;
        }
    std::free(mapping);
    // Zero can stand for "not found" because X key codes start at 8.
    if (code == 0) return false;
    xcb_key_press_event_t press{};
    press.response_type = XCB_KEY_PRESS;
    press.detail = code;
    press.root = xcb_setup_roots_iterator(setup).data->root;
    press.event = window;
    press.same_screen = 1;
    // Reaches only clients that selected key presses on this window. True means the server handled
    // the request, not that a client acted on the key.
    return sendAndSync(c, window, XCB_EVENT_MASK_KEY_PRESS, &press);
}

bool XvfbServer::askToClose(const std::string &title) const {
    if (!started()) return false;
    xcb_connection_t *c = xcb_connect(display_.c_str(), nullptr);
    Connection connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    const xcb_window_t window = findWindow(c, title);
    if (window == XCB_NONE) return false;
    // Asks the owner to close in the way a window manager does; the server itself destroys
    // nothing, so the window lasts until its client reacts.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atomNamed(c, "WM_PROTOCOLS");
    message.data.data32[0] = atomNamed(c, "WM_DELETE_WINDOW");
    // With an empty mask the event goes to the client that created the window, whatever events it
    // selected.
    return sendAndSync(c, window, XCB_EVENT_MASK_NO_EVENT, &message);
}

}  // namespace testsupport
