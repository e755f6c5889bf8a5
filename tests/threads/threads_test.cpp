// Pictures and device objects used on eight threads at once. Each thread
// loads, inspects, copies and frees its own pictures and paints its own
// device bitmaps; a picture or device bitmap that one thread frees while
// another uses it is refused or kept alive, never used after it is gone.
// The same tests run under ThreadSanitizer (scripts/test), which reports any
// unsynchronised access in the library, the toolkit or the platform.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extImage.h"
#include "memory_canvas.h"
#include "picture_bytes.h"
#include "test_support.h"
#include "toolkit.h"

namespace {

constexpr int kThreads = 8;

// What went wrong on one thread: the number of failed checks and the first.
struct Outcome {
    int failures = 0;
    std::string first;
    void check(bool ok, const std::string &what) {
        if (ok) return;
        if (failures++ == 0) first = what;
    }
};

// Runs body(t, outcome) on kThreads threads that start together, so that
// their work overlaps, and expects every thread to finish without a failure.
template <class Body>
void runOnThreads(Body body) {
    std::vector<Outcome> outcomes(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            body(t, outcomes[size_t(t)]);
        });
    for (std::thread &thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(outcomes[size_t(t)].failures, 0)
            << "thread " << t << ": " << outcomes[size_t(t)].first;
}

// FNV-1a over every pixel of a picture as displayed, 0 when it cannot be read.
uint64_t pictureHash(const struct_TK_Bitmap &bitmap) {
    uint64_t hash = 1469598103934665603ull;
    for (int32_t y = 0; y < bitmap.Height; ++y)
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            uint32_t argb = 0;
            if (!tk_get_pixel(&bitmap, x, y, &argb)) return 0;
            hash = (hash ^ argb) * 1099511628211ull;
        }
    return hash;
}

// A picture file of each kind the library opens, with what a load on one
// thread finds in it.
struct Sample {
    std::string path;
    int width = 0, height = 0;
    uint64_t hash = 0;
    int infoResult = 0, infoWidth = 0, infoHeight = 0;  // GetImageInfo's answer
};

std::vector<Sample> loadSamples() {
    std::vector<Sample> samples;
    for (const char *name :
         {"jpeg/valid/baseline_420.jpg", "png/valid/rgba8.png", "png/valid/palette4.png",
          "gif/valid/anim3.gif", "tiff/valid/rgb_lzw.tif", "webp/valid/lossless_alpha.webp",
          "wbmp/valid/ramp_200x10.wbmp"}) {
        Sample sample;
        sample.path = testsupport::dataPath(name);
        extImage image;
        EXPECT_EQ(image.loadFile(WideString(sample.path).get(), 0), 1) << name;
        sample.width = image.GetWidth();
        sample.height = image.GetHeight();
        sample.hash = pictureHash(image.bitmap);
        EXPECT_NE(sample.hash, 0u) << name;
        sample.infoResult = image.GetImageInfo(WideString(sample.path).get(), &sample.infoWidth,
                                               &sample.infoHeight);
        samples.push_back(sample);
    }
    return samples;
}

// The header and pixel rows of a BMP file built by makeBmp24 (24 bits, no
// colour table), the header copied out to where a BITMAPINFO may lie.
struct BmpParts {
    BITMAPINFO info;
    const void *bits;
};

BmpParts partsOf(const std::vector<uint8_t> &file) {
    BmpParts parts{};
    std::memcpy(&parts.info.bmiHeader, file.data() + 14, sizeof(BITMAPINFOHEADER));
    uint32_t offset = 0;
    std::memcpy(&offset, file.data() + 10, sizeof offset);
    parts.bits = file.data() + offset;
    return parts;
}

// The picture's colours as 0x00RRGGBB, read back from a 32-bit device
// bitmap; empty when the bitmap cannot be read.
std::vector<uint32_t> readDeviceBitmap(HDC dc, HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (GetDIBits(dc, bitmap, 0, UINT(height), pixels.data(), &info, DIB_RGB_COLORS) != height)
        return {};
    for (uint32_t &pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

std::vector<uint32_t> expectedBmp24(int width, int height) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.push_back(testsupport::bmp24ExpectedRgb(x, y));
    return pixels;
}

// Paints a BMP built by makeBmp24 into a new device bitmap through a memory
// DC of this thread and checks it arrives whole, through GetDIBits and as a
// picture of the library.
void paintDeviceBitmap(int width, int height, Outcome &outcome) {
    const std::vector<uint8_t> file = testsupport::makeBmp24(width, height);
    const BmpParts dib = partsOf(file);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    outcome.check(dc && bitmap, "device context or bitmap not made");
    HGDIOBJ old = SelectObject(dc, bitmap);
    outcome.check(old != nullptr, "bitmap not selected");
    SetStretchBltMode(dc, COLORONCOLOR);
    outcome.check(StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, dib.bits, &dib.info,
                                DIB_RGB_COLORS, SRCCOPY) == height,
                  "StretchDIBits");
    SelectObject(dc, old);
    outcome.check(readDeviceBitmap(dc, bitmap, width, height) == expectedBmp24(width, height),
                  "GetDIBits gave other pixels");

    extImage fromDevice;
    outcome.check(fromDevice.CreateFromHBITMAP(bitmap, nullptr), "CreateFromHBITMAP");
    uint32_t argb = 0;
    outcome.check(tk_get_pixel(&fromDevice.bitmap, width - 1, height - 1, &argb) &&
                      (argb & 0xFFFFFF) == testsupport::bmp24ExpectedRgb(width - 1, height - 1),
                  "picture of the device bitmap");
    outcome.check(DeleteObject(bitmap) && !DeleteObject(bitmap), "DeleteObject");
    outcome.check(DeleteDC(dc), "DeleteDC");
    outcome.check(ReleaseDC(nullptr, screen) == 1, "ReleaseDC");
}

TEST(Threads, EachThreadLoadsInspectsCopiesAndFreesItsOwnPictures) {
    const std::vector<Sample> samples = loadSamples();
    ASSERT_FALSE(HasFailure());
    const uint32_t live = tk_live_bitmap_count();
    runOnThreads([&](int t, Outcome &outcome) {
        for (int i = 0; i < 40; ++i) {
            const Sample &sample = samples[size_t(t + i) % samples.size()];
            WideString path(sample.path);
            extImage image;
            outcome.check(image.loadFile(path.get(), 0) == 1, "load " + sample.path);
            outcome.check(pictureHash(image.bitmap) == sample.hash, "pixels of " + sample.path);
            int width = 0, height = 0, depth = 0, format = 0;
            outcome.check(image.GetImageInfo(path.get(), &width, &height) == sample.infoResult &&
                              width == sample.infoWidth && height == sample.infoHeight,
                          "information of " + sample.path);
            outcome.check(image.GetFileDemention(path.get(), width, height, depth, &format) == 1 &&
                              width == sample.width && height == sample.height,
                          "dimensions of " + sample.path);

            extImage copy(image);
            extImage assigned;
            assigned = image;
            image.Delete();
            outcome.check(pictureHash(copy.bitmap) == sample.hash &&
                              pictureHash(assigned.bitmap) == sample.hash,
                          "copies of " + sample.path);

            // A picture of this thread's own size, from memory.
            std::vector<uint8_t> bytes = testsupport::makeBmp24(5 + t, 3 + i % 5);
            extImage fromMemory(bytes.data(), int(bytes.size()));
            uint32_t argb = 0;
            outcome.check(fromMemory.GetWidth() == 5 + t &&
                              tk_get_pixel(&fromMemory.bitmap, 4 + t, 0, &argb) &&
                              (argb & 0xFFFFFF) == testsupport::bmp24ExpectedRgb(4 + t, 0),
                          "picture from memory");

            paintDeviceBitmap(6 + t, 2 + i % 7, outcome);
        }
    });
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

TEST(Threads, APictureFreedWhileAnotherThreadUsesItIsRefusedOrKeptAlive) {
    // Threads work in pairs. The maker makes a picture, hands a copy of its
    // handle to its partner (as a plain assignment of a record would) and
    // frees it at once; the partner fills, reads and copies the picture
    // through its copy meanwhile. Every call on the copy either works on
    // the whole picture or is refused with TK_ERR_NO_BITMAP.
    constexpr int kPictures = 400;
    struct Pair {
        std::mutex mutex;
        struct_TK_Bitmap handed{};  // zeroed: names nothing
        std::atomic<bool> done{false};
    };
    std::vector<Pair> pairs(kThreads / 2);
    const uint32_t live = tk_live_bitmap_count();
    std::atomic<int> worked{0}, refused{0};
    runOnThreads([&](int t, Outcome &outcome) {
        Pair &pair = pairs[size_t(t / 2)];
        if (t % 2 == 0) {
            for (int i = 0; i < kPictures; ++i) {
                struct_TK_Bitmap picture{};
                outcome.check(
                    toolkit().createBitmap(&picture, sizeof(picture), 1, 16, 8, 24, TK_ORDER_BGR,
                                           nullptr, TK_TOP_LEFT, nullptr, 0) == TK_SUCCESS,
                    "create");
                {
                    std::lock_guard<std::mutex> lock(pair.mutex);
                    pair.handed = picture;
                }
                std::this_thread::yield();
                toolkit().freeBitmap(&picture);
            }
            pair.done = true;
            return;
        }
        while (!pair.done.load()) {
            struct_TK_Bitmap copy;
            {
                std::lock_guard<std::mutex> lock(pair.mutex);
                copy = pair.handed;
            }
            const int filled = toolkit().fillBitmap(&copy, RGB(10, 20, 30));
            outcome.check(filled == TK_SUCCESS || filled == TK_ERR_NO_BITMAP, "fill");
            struct_TK_Bitmap part{};
            const int copied = toolkit().copyRect(&part, &copy, sizeof(part), 2, 1, 12, 6);
            outcome.check(copied == TK_SUCCESS || copied == TK_ERR_NO_BITMAP, "copyRect");
            if (copied == TK_SUCCESS) {
                // The fill happened before the copy, on this thread, whether
                // or not the handle was freed in between.
                uint32_t argb = 0;
                outcome.check(filled != TK_SUCCESS || (tk_get_pixel(&part, 11, 5, &argb) &&
                                                       (argb & 0xFFFFFF) == 0x0A141E),
                              "copied pixels");
                toolkit().freeBitmap(&part);
                ++worked;
            } else {
                ++refused;
            }
        }
    });
    EXPECT_EQ(tk_live_bitmap_count(), live);
    EXPECT_GT(worked.load() + refused.load(), 0);
}

TEST(Threads, ADeviceBitmapDeletedWhileAnotherThreadUsesItIsRefusedOrKeptAlive) {
    // Threads work in pairs. The maker paints a device bitmap, hands its
    // handle over and deletes it; the partner selects it into its own DC
    // and paints it, reads it with GetDIBits and makes a picture of it
    // meanwhile. Deleting a bitmap selected into a DC is refused, so the
    // maker tries again until the partner lets go; every other call works
    // on the whole bitmap or is refused.
    constexpr int kBitmaps = 300;
    constexpr int kWidth = 12, kHeight = 6;
    struct Pair {
        std::atomic<HBITMAP> handed{nullptr};
        std::atomic<bool> done{false};
    };
    std::vector<Pair> pairs(kThreads / 2);
    const uint32_t live = tk_live_bitmap_count();
    runOnThreads([&](int t, Outcome &outcome) {
        Pair &pair = pairs[size_t(t / 2)];
        const COLORREF colour = RGB(40 * (t / 2), 200, 7);
        const std::vector<uint32_t> painted(
            size_t(kWidth) * kHeight, (uint32_t(GetRValue(colour)) << 16) |
                                          (uint32_t(GetGValue(colour)) << 8) | GetBValue(colour));
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        if (t % 2 == 0) {
            for (int i = 0; i < kBitmaps; ++i) {
                HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
                HGDIOBJ old = SelectObject(dc, bitmap);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) SetPixel(dc, x, y, colour);
                SelectObject(dc, old);
                pair.handed = bitmap;
                std::this_thread::yield();
                while (!DeleteObject(bitmap)) std::this_thread::yield();
                outcome.check(!DeleteObject(bitmap), "deleted twice");
            }
            pair.done = true;
        } else {
            while (!pair.done.load()) {
                HBITMAP bitmap = pair.handed.load();
                HGDIOBJ old = SelectObject(dc, bitmap);
                if (old) {
                    // Selected: the bitmap cannot be deleted until it is let go.
                    outcome.check(GetPixel(dc, kWidth - 1, kHeight - 1) == colour, "GetPixel");
                    SetPixel(dc, 0, 0, colour);
                    SelectObject(dc, old);
                }
                const std::vector<uint32_t> read = readDeviceBitmap(dc, bitmap, kWidth, kHeight);
                outcome.check(read.empty() || read == painted, "GetDIBits");
                extImage picture;
                if (picture.CreateFromHBITMAP(bitmap, nullptr)) {
                    uint32_t argb = 0;
                    outcome.check(picture.GetWidth() == kWidth &&
                                      tk_get_pixel(&picture.bitmap, 3, 2, &argb) &&
                                      (argb & 0xFFFFFF) == painted[0],
                                  "picture of the device bitmap");
                }
            }
        }
        outcome.check(DeleteDC(dc), "DeleteDC");
        ReleaseDC(nullptr, screen);
    });
    EXPECT_EQ(tk_live_bitmap_count(), live);
}

// A BMP of side x side pixels in black and white squares of `cell` pixels:
// shrunk, nearest-pixel scaling keeps black and white, the resample and the
// bicubic paints mix them into different grays.
std::vector<uint8_t> checkerBmp(int side, int cell) {
    std::vector<uint8_t> file = testsupport::makeBmp24(side, side);
    const size_t stride = (size_t(side) * 3 + 3) & ~size_t(3);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            std::memset(file.data() + 54 + size_t(y) * stride + size_t(x) * 3,
                        ((x / cell + y / cell) % 2) ? 255 : 0, 3);
    return file;
}

// Paints on eight threads at once, each in a mode of its own and over and
// over: every paint gives the pixels it gives alone, and the shared display
// mode ends as the same paints leave it one after another, with only the
// lasting fast-paint change in it.
TEST(Threads, PaintsOnManyThreadsEachKeepTheirOwnDisplayMode) {
    const uint32_t saved = toolkit().getDisplayMode();
    toolkit().setDisplayMode(0xFFFFFFFFu, 0);
    const std::vector<uint8_t> file = checkerBmp(150, 3);
    constexpr int kSide = 64, kRounds = 25;
    // Resampled (a large picture), nearest (the caller's lasting fast
    // paint), bicubic (a mode given to the toolkit's paint), and resampled
    // again through DrawPart.
    enum Way { Resampled, Fast, Bicubic, PartResampled, kWays };
    auto paint = [&](extImage &image, Way way, HDC dc) {
        RECT dest{0, 0, kSide, kSide}, whole{0, 0, 150, 150};
        switch (way) {
            case Resampled:
                image.Draw(dc, &dest, nullptr, 0);
                break;
            case Fast:
                image.Draw(dc, &dest, nullptr, 1);
                break;
            case Bicubic:
                toolkit().paintBitmapInMode(dc, &image.bitmap, nullptr, nullptr, &dest, nullptr,
                                            SRCCOPY, TK_DISPLAY_BICUBIC);
                break;
            default:
                image.DrawPart(dc, &whole, &dest, 0);
                break;
        }
    };
    std::vector<std::vector<uint32_t>> alone;
    for (int way = 0; way < kWays; ++way) {
        extImage image;
        std::vector<uint8_t> bytes = file;
        ASSERT_TRUE(image.CreateFromMemory(bytes.data(), int(bytes.size())));
        testsupport::MemoryCanvas canvas(kSide, kSide);
        paint(image, Way(way), canvas.dc());
        alone.push_back(canvas.rgbRows());
        ASSERT_EQ(alone.back().size(), size_t(kSide * kSide));
    }
    EXPECT_NE(alone[Resampled], alone[Fast]);
    EXPECT_NE(alone[Resampled], alone[Bicubic]);
    EXPECT_NE(alone[Fast], alone[Bicubic]);
    EXPECT_EQ(alone[PartResampled], alone[Resampled]);

    toolkit().setDisplayMode(0xFFFFFFFFu, 0);
    runOnThreads([&](int t, Outcome &outcome) {
        const Way way = Way(t % kWays);
        extImage image;
        std::vector<uint8_t> bytes = file;
        outcome.check(image.CreateFromMemory(bytes.data(), int(bytes.size())), "load");
        for (int round = 0; round < kRounds && outcome.failures == 0; ++round) {
            testsupport::MemoryCanvas canvas(kSide, kSide);
            paint(image, way, canvas.dc());
            outcome.check(canvas.rgbRows() == alone[size_t(way)],
                          "paint " + std::to_string(int(way)) + ", round " + std::to_string(round));
        }
    });
    EXPECT_EQ(toolkit().getDisplayMode(), uint32_t(TK_DISPLAY_FAST));
    toolkit().setDisplayMode(0xFFFFFFFFu, saved);
}

}  // namespace
