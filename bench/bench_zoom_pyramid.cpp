// The zoomable sheet's pyramid: a sheet's rows tiled, shrunk and encoded as
// JPEG tiles on every core, bands of 128 rows made on the fly so that only
// the pyramid's own strips and tiles in flight are held. Reports the pixels
// a second and the process's peak resident memory.
//
//     build/bench/bench/bench_zoom_pyramid --benchmark_filter=Zoom
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zoom_pyramid.h"

namespace {

void ZoomPyramidTiles(benchmark::State &state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    constexpr int kBand = 128;
    std::vector<uint8_t> band(size_t(width) * 3 * kBand);
    char folder[] = "/tmp/zoom_bench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string out = std::string(folder) + "/sheet";
    for (auto _ : state) {
        ZoomPyramid pyramid(out, width, height, 0, 0);
        for (int top = 0; top < height; top += kBand) {
            const int rows = std::min(kBand, height - top);
            state.PauseTiming();
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < width; ++x) {
                    uint8_t *px = &band[(size_t(y) * size_t(width) + size_t(x)) * 3];
                    px[0] = uint8_t(x / 7), px[1] = uint8_t((top + y) / 5), px[2] = uint8_t(x ^ y);
                }
            state.ResumeTiming();
            if (!pyramid.write(band.data(), ptrdiff_t(width) * 3, rows)) {
                state.SkipWithError(pyramid.error().c_str());
                break;
            }
        }
        if (!pyramid.finish()) state.SkipWithError(pyramid.error().c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["pixels/s"] = benchmark::Counter(double(width) * height * state.iterations(),
                                                    benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["strip_MB"] = double(ZoomPyramid::stripBytes(width, height)) / 1e6;
    std::system((std::string("rm -rf ") + folder).c_str());
}
BENCHMARK(ZoomPyramidTiles)
    ->Args({8192, 6144})
    ->Args({29000, 2048})
    ->Args({29000, 21500})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
