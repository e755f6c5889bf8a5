// extimg view on an X server of the test's own (Xvfb): the window shows
// each picture fitted with its proportions kept, the arrow keys go to the
// next and the previous one, and a close request or Escape ends it. Skipped
// where Xvfb is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "picture_bytes.h"
#include "test_support.h"
#include "x_server.h"

namespace {

constexpr uint32_t kBackground = 0x202020;
constexpr uint32_t kLeftKey = 0xFF51, kRightKey = 0xFF53, kEscapeKey = 0xFF1B;
const char kTitle[] = "extimg view";

// extimg view running with the given arguments, ended at the end of the test.
class Viewer {
public:
    explicit Viewer(const std::vector<std::string> &arguments) {
        pid_ = fork();
        if (pid_ != 0) return;
        std::vector<char *> argv{const_cast<char *>(EXTIMG_PROGRAM), const_cast<char *>("view")};
        for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(EXTIMG_PROGRAM, argv.data());
        _exit(127);
    }
    ~Viewer() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once it has ended within five seconds, else -1.
    int exitStatus() {
        for (int i = 0; i < 250 && !exited_; ++i) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return exited_ ? status_ : -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// Waits until the window's pixel at (x, y) is `wanted`; what it was last.
uint32_t waitForPixel(const testsupport::XvfbServer &server, int x, int y, uint32_t wanted) {
    uint32_t last = 0xDEADBEEF;
    for (int i = 0; i < 250; ++i) {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        if (server.readWindow(kTitle, &width, &height, &pixels) && x < width && y < height) {
            last = pixels[size_t(y * width + x)];
            if (last == wanted) return last;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return last;
}

TEST(View, ShowsEachPictureFittedAndGoesOnWithTheArrowKeys) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::ScratchDir dir;
    // A wide picture fills the 80 x 40 window; a tall one stands in its middle.
    testsupport::writeFile(dir.file("wide.bmp"), testsupport::makeBmp24(40, 20));
    testsupport::writeFile(dir.file("tall.bmp"), testsupport::makeBmp24(20, 40));
    const uint32_t wideAtLeft = testsupport::bmp24ExpectedRgb(5, 10);     // window (10, 20)
    const uint32_t tallInMiddle = testsupport::bmp24ExpectedRgb(10, 20);  // window (40, 20)

    Viewer viewer({dir.file("wide.bmp"), dir.file("tall.bmp"), "--size", "80x40"});
    ASSERT_TRUE(server.waitForWindow(kTitle, 5000));
    EXPECT_EQ(waitForPixel(server, 10, 20, wideAtLeft), wideAtLeft);
    ASSERT_TRUE(server.pressKey(kTitle, kRightKey));
    EXPECT_EQ(waitForPixel(server, 10, 20, kBackground), kBackground);
    EXPECT_EQ(waitForPixel(server, 40, 20, tallInMiddle), tallInMiddle);
    ASSERT_TRUE(server.pressKey(kTitle, kRightKey));  // the last one stays
    ASSERT_TRUE(server.pressKey(kTitle, kLeftKey));
    EXPECT_EQ(waitForPixel(server, 10, 20, wideAtLeft), wideAtLeft);
    ASSERT_TRUE(server.askToClose(kTitle));
    EXPECT_EQ(viewer.exitStatus(), 0);
}

// Pillow writes the pictures with alpha: a PNG of four bands of one colour
// at alpha 0, 51, 153 and 255 (a fifth, three fifths: the colours over the
// background come out whole), and a GIF whose left half is its transparent
// colour.
TEST(View, PicturesWithAlphaAreBlendedOverTheBackground) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::ScratchDir dir;
    const std::string script =
        "from PIL import Image\n"
        "bands = Image.new('RGBA', (80, 40))\n"
        "bands.putdata([(252, 202, 102, (0, 51, 153, 255)[x // 20]) for y in range(40) for x in "
        "range(80)])\n"
        "bands.save('" +
        dir.file("bands.png") +
        "')\n"
        "clear = Image.new('P', (80, 40))\n"
        "clear.putpalette([0, 0, 0, 252, 202, 102] + [0] * 762)\n"
        "clear.putdata([0 if x < 40 else 1 for y in range(40) for x in range(80)])\n"
        "clear.save('" +
        dir.file("clear.gif") + "', transparency=0)\n";
    testsupport::writeFile(dir.file("make.py"), testsupport::Bytes(script.begin(), script.end()));
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + dir.file("make.py") + "'").c_str()), 0)
        << "Pillow is missing";

    Viewer viewer({dir.file("bands.png"), dir.file("clear.gif"), "--size", "80x40"});
    ASSERT_TRUE(server.waitForWindow(kTitle, 5000));
    // (colour * alpha + background * (255 - alpha)) / 255, channel by channel.
    const struct {
        int x;
        uint32_t wanted;
    } bands[] = {{10, kBackground}, {30, 0x4C422E}, {50, 0xA4864A}, {70, 0xFCCA66}};
    for (const auto &band : bands)
        EXPECT_EQ(waitForPixel(server, band.x, 20, band.wanted), band.wanted) << band.x;
    ASSERT_TRUE(server.pressKey(kTitle, kRightKey));
    EXPECT_EQ(waitForPixel(server, 70, 20, 0xFCCA66), 0xFCCA66u);
    EXPECT_EQ(waitForPixel(server, 10, 20, kBackground), kBackground);  // not black
    ASSERT_TRUE(server.askToClose(kTitle));
    EXPECT_EQ(viewer.exitStatus(), 0);
}

TEST(View, EscapeEndsAndNoDisplayIsAnError) {
    testsupport::XvfbServer server;
    if (!server.started()) GTEST_SKIP() << "Xvfb is not installed";
    testsupport::ScratchDir dir;
    testsupport::writeFile(dir.file("one.bmp"), testsupport::makeBmp24(8, 8));
    {
        Viewer viewer({dir.file("one.bmp")});
        ASSERT_TRUE(server.waitForWindow(kTitle, 5000));
        ASSERT_TRUE(server.pressKey(kTitle, kEscapeKey));
        EXPECT_EQ(viewer.exitStatus(), 0);
    }
    unsetenv("DISPLAY");
    Viewer headless({dir.file("one.bmp")});
    EXPECT_EQ(headless.exitStatus(), 1);
}

}  // namespace
