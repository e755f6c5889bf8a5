// Windows on an X display: under an Xvfb server of the test's own, a window
// a client makes appears on the server, every paint through its device
// context shows there once the context is released, GetPixel reads what it
// shows, and destroying the window takes it away. Without a display the
// window is an off-screen surface. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gdi/gdi_objects.h"
#include "gdi/window_display.h"
#include "win_gdi.h"
#include "win_kernel.h"
#include "x_server.h"

namespace {

uint32_t rgbOf(COLORREF color) {
    return uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 | GetBValue(color);
}

// Paints a pattern into the window: a gradient through a DIB, and single
// pixels on top.
void paintPattern(HDC dc, int width, int height, int shift) {
    std::vector<uint32_t> rows(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[size_t(y * width + x)] =
                uint32_t(((x * 6 + shift) & 0xFF) << 16 | ((y * 8) & 0xFF) << 8 | ((x + y) & 0xFF));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    ASSERT_EQ(StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, rows.data(), &info,
                            DIB_RGB_COLORS, SRCCOPY),
              height);
    SetPixel(dc, 3, 4, RGB(255, 0, 128));
    SetPixel(dc, width - 1, height - 1, RGB(1, 2, 3));
}

// Every pixel the server shows against GetPixel on a device context of the
// window.
void expectShown(const testsupport::XvfbServer &server, HWND window, const std::string &title) {
    int width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(server.readWindow(title, &width, &height, &shown));
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    ASSERT_EQ(width, client.right);
    ASSERT_EQ(height, client.bottom);
    HDC dc = GetDC(window);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (shown[size_t(y * width + x)] != rgbOf(GetPixel(dc, x, y))) ++differing;
    ReleaseDC(window, dc);
    EXPECT_EQ(differing, 0);
}

TEST(XWindow, PaintsShowOnTheServerAndGetPixelReadsWhatShows) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "Xvfb is not installed";
    const std::string title = "extimage window test";
    WideString wideTitle(title);
    HWND window = CreateClientWindow(48, 32, wideTitle.get());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(platform_internal::isOnDisplay(platform_internal::handleValue(window)));
    // A new window shows its blank surface.
    ASSERT_NO_FATAL_FAILURE(expectShown(server, window, title));

    for (int shift : {0, 77}) {
        SCOPED_TRACE(shift);
        HDC dc = GetDC(window);
        ASSERT_NO_FATAL_FAILURE(paintPattern(dc, 48, 32, shift));
        ReleaseDC(window, dc);
        ASSERT_NO_FATAL_FAILURE(expectShown(server, window, title));
    }
    int width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(server.readWindow(title, &width, &height, &shown));
    EXPECT_EQ(shown[size_t(4 * width + 3)], 0xFF0080u);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(server.readWindow(title, &width, &height, &shown));
}

TEST(XWindow, WithoutADisplayWindowsStayOffScreen) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "Xvfb is not installed";
    // A display that names no server, then none at all.
    for (const char *display : {":987", ""}) {
        SCOPED_TRACE(display);
        setenv("DISPLAY", display, 1);
        HWND window = CreateClientWindow(8, 8, nullptr);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(platform_internal::isOnDisplay(platform_internal::handleValue(window)));
        HDC dc = GetDC(window);
        SetPixel(dc, 2, 2, RGB(9, 8, 7));
        EXPECT_EQ(GetPixel(dc, 2, 2), RGB(9, 8, 7));
        EXPECT_EQ(ReleaseDC(window, dc), 1);
        EXPECT_TRUE(DestroyWindow(window));
    }
    // The server is found as soon as DISPLAY names it again.
    setenv("DISPLAY", server.display().c_str(), 1);
    HWND window = CreateClientWindow(8, 8, nullptr);
    EXPECT_TRUE(platform_internal::isOnDisplay(platform_internal::handleValue(window)));
    DestroyWindow(window);
}

}  // namespace
