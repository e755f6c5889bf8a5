// The animation members over real files and the real toolkit: the first
// frame shown after AniLoadFile with the file's background colour, a
// playback into a window step by step and in time, and files that cannot
// be played.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../toolkit/gif_builder.h"
#include "canvas_paint.h"
#include "extImage.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

using tktest::GifFrameLayout;
using tktest::GifLayout;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

GifFrameLayout solid(int left, int top, int width, int height, int index, int delay) {
    GifFrameLayout f;
    f.left = left, f.top = top, f.width = width, f.height = height;
    f.controlBlock = true;
    f.delay = delay;
    f.indices.assign(size_t(width * height), uint8_t(index));
    return f;
}

// Three frames on a 6 x 4 screen whose background is white: red all over,
// a blue square disposed to the background, a green pixel.
GifLayout threeFrames() {
    GifLayout gif;
    gif.width = 6, gif.height = 4;
    gif.globalColours = {kRed, kGreen, kBlue, kWhite};
    gif.backgroundIndex = 3;
    GifFrameLayout square = solid(2, 1, 2, 2, 2, 3);
    square.disposal = 2;
    gif.frames = {solid(0, 0, 6, 4, 0, 3), square, solid(0, 0, 1, 1, 1, 3)};
    return gif;
}

uint32_t rgbAt(const struct_TK_Bitmap &bitmap, int x, int y) {
    uint32_t argb = 0;
    return tk_get_pixel(&bitmap, x, y, &argb) ? argb & 0xFFFFFF : 0xDEADBEEF;
}

uint32_t rgbOf(COLORREF color) {
    return uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 | GetBValue(color);
}

// What the window showed after each painted step: pixels (3, 2) and (0, 0)
// of the destination, which maps the canvas 1:1 at (10, 10).
struct Shown {
    uint32_t square, corner;
};
std::vector<Shown> *shown = nullptr;

int paintAndLook(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                 const RECT *destination, const RECT *destinationClip, DWORD rop) {
    const int status = testsupport::paintThroughDibs(dc, bitmap, source, sourceClip, destination,
                                                     destinationClip, rop);
    shown->push_back({rgbOf(GetPixel(dc, 13, 12)), rgbOf(GetPixel(dc, 10, 10))});
    return status;
}
HPALETTE noPalette(HDC, struct_TK_Bitmap *) { return nullptr; }

class Animation : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.file("three.gif");
        testsupport::writeFile(path, tktest::buildGif(threeFrames()));
        live = tk_live_bitmap_count();
        // The paints of the binding, drawing for real through the platform.
        binding.table().paintBitmap = &paintAndLook;
        binding.table().makePaintPalette = &noPalette;
        shown = &steps;
    }
    void TearDown() override { shown = nullptr; }

    int aniLoad(const std::string &file) {
        HDC dc = GetDC(nullptr);
        const int result = image.AniLoadFile(dc, WideString(file).get());
        ReleaseDC(nullptr, dc);
        return result;
    }

    testsupport::ScratchDir dir;
    std::string path;
    uint32_t live = 0;
    std::vector<Shown> steps;
    ScopedToolkitBinding binding;
    extImage image;
};

TEST_F(Animation, AniLoadFileShowsTheFirstFrameOnACanvasWithTheFilesBackground) {
    ASSERT_EQ(aniLoad(path), 0);
    EXPECT_EQ(image.GetMagicNumber(), extImage::kLoadedMarker);
    EXPECT_EQ(image.GetNumFrames(), 3);
    EXPECT_EQ(image.GetWidth(), 6);
    EXPECT_EQ(image.GetHeight(), 4);
    EXPECT_TRUE(image.fileInfo.Flags & TK_INFO_BACKGROUND);
    EXPECT_EQ(image.bitmap.BackgroundColor, RGB(255, 255, 255));
    EXPECT_EQ(rgbAt(image.bitmap, 3, 2), kRed);
    EXPECT_NE(image.bitmapList, 0u);
    EXPECT_EQ(image.AniDelete(), 0);
    EXPECT_EQ(image.bitmapList, 0u);
    EXPECT_EQ(image.AniDelete(), 0);
    image.Delete();
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST_F(Animation, PlayAnimatePaintsEveryStepInTimeAndReturns) {
    HWND window = CreateClientWindow(20, 16, nullptr);
    ASSERT_NE(window, nullptr);
    const auto started = std::chrono::steady_clock::now();
    image.PlayAnimate(WideString(path).get(), window, CRect(10, 10, 16, 14));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    EXPECT_GE(took.count(), 88);  // three frames of 30 ms

    // The clear to the canvas's own background (black: PlayAnimate reads no
    // file information), then each frame with what was disposed before it.
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].square, 0u);
    EXPECT_EQ(steps[1].square, kRed);
    EXPECT_EQ(steps[2].square, kBlue);
    EXPECT_EQ(steps[2].corner, kRed);
    EXPECT_EQ(steps[3].square, 0u);
    EXPECT_EQ(steps[3].corner, kGreen);

    EXPECT_EQ(image.GetMagicNumber(), 0);
    EXPECT_EQ(image.bitmap.BackgroundColor, 0u);
    EXPECT_EQ(rgbAt(image.bitmap, 0, 0), kGreen);
    EXPECT_EQ(image.bitmapList, 0u);
    EXPECT_EQ(image.playback, 0u);
    // The canvas is the object's; it has no marker, so it is given back here.
    toolkit().freeBitmap(&image.bitmap);
    DestroyWindow(window);
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST_F(Animation, FilesThatCannotBePlayed) {
    testsupport::writeFile(dir.file("junk.gif"), testsupport::Bytes(64, 'j'));
    GifLayout none = threeFrames();
    none.frames.clear();
    testsupport::writeFile(dir.file("none.gif"), tktest::buildGif(none));
    HWND window = CreateClientWindow(8, 8, nullptr);
    ASSERT_NE(window, nullptr);
    for (const char *name : {"missing.gif", "junk.gif", "none.gif"}) {
        SCOPED_TRACE(name);
        // A picture held before is let go: the object ends empty.
        ASSERT_EQ(aniLoad(path), 0);
        EXPECT_LT(aniLoad(dir.file(name)), 0);
        EXPECT_EQ(image.IsValid(), 1);
        EXPECT_EQ(image.bitmapList, 0u);
        EXPECT_EQ(image.AniDelete(), 0);
        image.PlayAnimate(WideString(dir.file(name)).get(), window, CRect(0, 0, 8, 8));
        EXPECT_TRUE(steps.empty());
        EXPECT_EQ(tk_live_bitmap_count(), live);
    }
    // A window that is gone: nothing is painted, and the playback ends.
    DestroyWindow(window);
    image.PlayAnimate(WideString(path).get(), window, CRect(0, 0, 8, 8));
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

}  // namespace
