// An X server of the test's own (Xvfb, on a display number it picks itself)
// and the pixels of a window read back from it, for the tests of windows on
// an X display. Tests skip themselves when Xvfb is not installed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class XvfbServer {
public:
    // Starts the server and points DISPLAY at it; started() tells whether it
    // runs.
    XvfbServer();
    // Stops the server and puts DISPLAY back.
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    bool started() const { return pid_ > 0; }
    const std::string &display() const { return display_; }

    // The client pixels of the top-level window with that title, as
    // 0xRRGGBB, top row first, read from the server itself; false when the
    // server has no such window.
    bool readWindow(const std::string &title, int *width, int *height,
                    std::vector<uint32_t> *pixels) const;
    // Waits up to `milliseconds` for a top-level window with that title.
    bool waitForWindow(const std::string &title, int milliseconds) const;
    // Sends the window a press of the key with that X key symbol, as a
    // keyboard would; false when there is no such window or key.
    bool pressKey(const std::string &title, uint32_t keysym) const;
    // Asks the window to close, as a window manager does.
    bool askToClose(const std::string &title) const;

private:
    pid_t pid_ = -1;
    std::string display_;
    bool hadDisplay_ = false;
    std::string savedDisplay_;
};

// True when an executable of that name is on PATH.
bool onPath(const std::string &program);

}  // namespace testsupport
