// Animation: the CPU time a real-time playback of a 20-frame 800 x 600 GIF
// takes (PlayAnimate into a window: it must sleep out the delays, not spin),
// the work of one frame without the delays, and loading the frame list.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "animation_gif.h"
#include "extImage.h"
#include "toolkit.h"

namespace {

constexpr int kWidth = 800, kHeight = 600, kFrames = 20, kDelay = 5;  // 50 ms a frame

const std::string &gifPath() {
    static const std::string *path = [] {
        char pattern[] = "/tmp/animation-bench-XXXXXX.gif";
        const int fd = mkstemps(pattern, 4);
        if (fd < 0) std::abort();
        close(fd);
        if (!benchgif::writeAnimatedGif(pattern, kWidth, kHeight, kFrames, kDelay)) std::abort();
        auto *kept = new std::string(pattern);
        std::atexit([] { unlink(gifPath().c_str()); });
        return kept;
    }();
    return *path;
}

double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The whole playback in real time: wall time against the process's CPU time.
void BM_PlayAnimateInRealTime(benchmark::State &state) {
    WideString path(gifPath());
    HWND window = CreateClientWindow(kWidth, kHeight, nullptr);
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        extImage image;
        const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
        image.PlayAnimate(path.get(), window, CRect(0, 0, kWidth, kHeight));
        wall += seconds(CLOCK_MONOTONIC) - wall0;
        cpu += seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
        toolkit().freeBitmap(&image.bitmap);
    }
    DestroyWindow(window);
    const double runs = double(state.iterations());
    state.counters["wall_ms"] = wall / runs * 1000;
    state.counters["cpu_ms"] = cpu / runs * 1000;
    state.counters["cpu_percent"] = cpu / wall * 100;
}
BENCHMARK(BM_PlayAnimateInRealTime)->Iterations(3)->Unit(benchmark::kMillisecond);

// One frame's work (drawing it on the canvas and painting the update into
// the window) with the waits cancelled.
void BM_PlaybackFrameWithoutDelays(benchmark::State &state) {
    WideString path(gifPath());
    HDC screen = GetDC(nullptr);
    extImage image;
    if (image.AniLoadFile(screen, path.get()) != 0) std::abort();
    ReleaseDC(nullptr, screen);
    HWND window = CreateClientWindow(kWidth, kHeight, nullptr);
    int64_t frames = 0;
    for (auto _ : state) {
        HPLAYBACK playback = 0;
        toolkit().createPlayback(&playback, &image.bitmap, image.bitmapList, 0);
        uint32_t step = 0;
        while (toolkit().processPlayback(playback, &step) == TK_SUCCESS &&
               step != TK_PLAYBACK_END) {
            if (step == TK_PLAYBACK_WAIT_DELAY) toolkit().cancelPlaybackWait(playback);
            if (step != TK_PLAYBACK_POST_RENDER) continue;
            ++frames;
            RECT update;
            toolkit().getPlaybackUpdateRect(playback, &update, 1);
            HDC dc = GetDC(window);
            const RECT destination{0, 0, kWidth, kHeight};
            toolkit().paintBitmap(dc, &image.bitmap, nullptr, &update, &destination, nullptr,
                                  SRCCOPY);
            ReleaseDC(window, dc);
        }
        toolkit().destroyPlayback(playback, nullptr);
    }
    DestroyWindow(window);
    state.SetItemsProcessed(frames);  // frames a second
}
BENCHMARK(BM_PlaybackFrameWithoutDelays)->Unit(benchmark::kMillisecond);

void BM_LoadFrameList(benchmark::State &state) {
    WideString path(gifPath());
    for (auto _ : state) {
        HBITMAPLIST list = 0;
        if (toolkit().loadFrameList(path.get(), &list, 0, 0, nullptr, nullptr) != TK_SUCCESS)
            std::abort();
        toolkit().destroyFrameList(list);
    }
}
BENCHMARK(BM_LoadFrameList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
