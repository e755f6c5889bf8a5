// Saves of a 6000 x 4000 photo-like picture into memory by each writer, in
// the process: the encoding alone, without reading a file first or writing
// one afterwards (bench/compare_save.sh times whole programs against their
// peers).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "kernel/bitmap_store.h"
#include "toolkit.h"
#include "win_kernel.h"

namespace {

// The width and height also set the throughput figure in saveToMemory, so the picture and the rate
// change together.
constexpr int32_t kWidth = 6000, kHeight = 4000;
// The quality factor of JPEG quality 90.
constexpr int32_t kQuality90 = 28;

// A smooth photo-like picture with some grain, made once.
struct_TK_Bitmap *photo() {
    // The lambda runs on the first call only, and the bitmap then lives until the process ends, so
    // the benchmarks share the same pixels.
    static struct_TK_Bitmap bitmap = [] {
        struct_TK_Bitmap b;
        std::memset(&b, 0, sizeof(b));
        toolkit().createBitmap(&b, sizeof(b), 1, kWidth, kHeight, 24, TK_ORDER_BGR, nullptr,
                               TK_TOP_LEFT, nullptr, 0);
        tk::MemoryRef memory = tk::resolve(&b);
        uint32_t grain = 1;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t *row = tk::displayRow(&b, memory, y);
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    grain = grain * 1103515245u + 12345u;
                    const double wave = std::sin(x * 0.004 + c) * std::cos(y * 0.003 - c);
                    // The top four bits give 0 to 15, so the grain adds -8 to 7. With the wave
                    // between -1 and 1, the sum stays between 19 (127 - 100 - 8) and 234 (127 +
                    // 100 + 7), and the cast to a byte needs no clamp.
                    row[x * 3 + c] = uint8_t(std::lround(127 + 100 * wave + int(grain >> 28) - 8));
                }
        }
        return b;
    }();
    return &bitmap;
}

void saveToMemory(benchmark::State &state, int32_t format, int32_t bits, int32_t quality) {
    struct_TK_Bitmap *picture = photo();
    uint32_t size = 0;
    for (auto _ : state) {
        HGLOBAL block = nullptr;
        if (toolkit().saveMemory(&block, picture, format, bits, quality, &size, nullptr) !=
            TK_SUCCESS) {
            state.SkipWithError("the save failed");
            return;
        }
        GlobalFree(block);
    }
    state.counters["MB"] = benchmark::Counter(double(size) / 1e6, benchmark::Counter::kAvgThreads);
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_SavePng24(benchmark::State &state) { saveToMemory(state, TK_FMT_PNG, 24, 0); }
void BM_SaveJpegQuality90(benchmark::State &state) {
    saveToMemory(state, TK_FMT_JPEG, 24, kQuality90);
}
void BM_SaveTiff24(benchmark::State &state) { saveToMemory(state, TK_FMT_TIFF, 24, 0); }
void BM_SaveBmp24(benchmark::State &state) { saveToMemory(state, TK_FMT_BMP, 24, 0); }
void BM_SaveGif8(benchmark::State &state) { saveToMemory(state, TK_FMT_GIF, 8, 0); }

BENCHMARK(BM_SavePng24)->Unit(benchmark::kMillisecond)->UseRealTime();
// Eight saves at once share the toolkit's one pool of workers: together they
// keep every core busy, with no threads but the workers and the eight callers
// (bytes per second is their total).
BENCHMARK(BM_SavePng24)->Unit(benchmark::kMillisecond)->UseRealTime()->Threads(8);
BENCHMARK(BM_SaveJpegQuality90)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveTiff24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveBmp24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveGif8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
