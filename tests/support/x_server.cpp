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
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 1024), nullptr);
    if (!reply) return {};
    const std::string name(static_cast<const char *>(xcb_get_property_value(reply)),
                           size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return name;
}

}  // namespace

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
        const std::string fd = std::to_string(fds[1]);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) dup2(quiet, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char buffer[32];
    while (number.find('\n') == std::string::npos && poll(&wait, 1, 20000) > 0) {
        const ssize_t got = read(fds[0], buffer, sizeof(buffer));
        if (got <= 0) break;
        number.append(buffer, size_t(got));
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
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
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)> connection(c, xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t *tree =
        xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return false;
    xcb_window_t found = XCB_NONE;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        if (windowName(c, children[i]) == title) found = children[i];
    std::free(tree);
    if (found == XCB_NONE) return false;

    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, found), nullptr);
    if (!geometry) return false;
    *width = geometry->width;
    *height = geometry->height;
    std::free(geometry);
    xcb_get_image_reply_t *image =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, found, 0, 0,
                                          uint16_t(*width), uint16_t(*height), ~0u),
                            nullptr);
    if (!image) return false;
    const uint8_t *data = xcb_get_image_data(image);
    const size_t bytes = size_t(xcb_get_image_data_length(image));
    pixels->assign(size_t(*width) * size_t(*height), 0);
    if (bytes >= pixels->size() * 4)
        for (size_t i = 0; i < pixels->size(); ++i) {
            uint32_t value;
            std::memcpy(&value, data + i * 4, 4);
            (*pixels)[i] = value & 0xFFFFFF;
        }
    std::free(image);
    return bytes >= pixels->size() * 4;
}

}  // namespace testsupport
