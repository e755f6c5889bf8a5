// PlayAnimate into a real window on an X server of the test's own (Xvfb):
// an animated GIF that Pillow wrote plays with its frames, delays and
// disposals, each painted step shows on the server, and the member returns.
// Skipped where Xvfb or Pillow is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "extImage.h"
#include "test_support.h"
#include "toolkit.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kBlack = 0;
const char kTitle[] = "extimage playback test";
constexpr int kLeft = 4, kTop = 6;  // where the canvas lands in the window

// What the server showed of the window before each process step that
// followed a painted one.
struct Look {
    uint32_t corner, square, far;  // canvas pixels (2, 2), (15, 15), (35, 25)
    long long at;                  // milliseconds into the playback
};
struct Watch {
    const testsupport::XvfbServer *server = nullptr;
    const ToolkitBinding *real = nullptr;
    Clock::time_point start;
    bool painted = false;
    std::vector<Look> looks;
};
Watch *watch = nullptr;

int processAndWatch(HPLAYBACK playback, uint32_t *state) {
    if (watch->painted) {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        if (watch->server->readWindow(kTitle, &width, &height, &pixels)) {
            const auto at = [&](int x, int y) {
                return pixels[size_t((y + kTop) * width + x + kLeft)];
            };
            watch->looks.push_back(
                {at(2, 2), at(15, 15), at(35, 25),
                 std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - watch->start)
                     .count()});
        }
    }
    const int status = watch->real->processPlayback(playback, state);
    watch->painted = *state == TK_PLAYBACK_POST_CLEAR || *state == TK_PLAYBACK_POST_RENDER;
    return status;
}

TEST(PlayIntoAnXWindow, AGifPillowWrotePlaysFrameByFrameAndReturns) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::ScratchDir dir;
    const std::string gif = dir.file("pillow.gif");
    const std::string make = std::string("/usr/bin/python3 ") + EXTIMAGE_SOURCE_DIR +
                             "/tests/support/make_animated_gif.py " + gif + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "Pillow is not installed";

    WideString title(kTitle);
    HWND window = CreateClientWindow(52, 40, title.get());
    ASSERT_NE(window, nullptr);
    ScopedToolkitBinding binding;
    Watch watching;
    watching.server = &server;
    watching.real = &binding.real();
    watch = &watching;
    binding.table().processPlayback = &processAndWatch;

    extImage image;
    watching.start = Clock::now();
    image.PlayAnimate(WideString(gif).get(), window, CRect(kLeft, kTop, kLeft + 40, kTop + 30));
    const long long took =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - watching.start)
            .count();
    watch = nullptr;

    // The clear, then each frame over what the one before left: the blue
    // square goes back to the background (black) when the green frame comes.
    ASSERT_EQ(watching.looks.size(), 4u);
    const Look expected[] = {{kBlack, kBlack, kBlack, 0},
                             {kRed, kRed, kRed, 0},
                             {kRed, kBlue, kRed, 60},
                             {kGreen, kBlack, kRed, 140}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(watching.looks[i].corner, expected[i].corner);
        EXPECT_EQ(watching.looks[i].square, expected[i].square);
        EXPECT_EQ(watching.looks[i].far, expected[i].far);
        // Each frame comes after the delays before it, give or take.
        EXPECT_GE(watching.looks[i].at, expected[i].at - 5);
    }
    EXPECT_GE(took, 235);  // 60 + 80 + 100 ms

    // What the window shows at the end is what GetPixel reads.
    int width = 0, height = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(server.readWindow(kTitle, &width, &height, &shown));
    HDC dc = GetDC(window);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            const uint32_t rgb =
                uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
            if (shown[size_t(y * width + x)] != rgb) ++differing;
        }
    ReleaseDC(window, dc);
    EXPECT_EQ(differing, 0);
    toolkit().freeBitmap(&image.bitmap);  // the canvas of an object without the marker
    DestroyWindow(window);
}

}  // namespace
