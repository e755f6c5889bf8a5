// A 12000 x 9000 photo-like picture written to a file by the row writer in
// bands of 610 rows, against saveFile of the whole picture, in JPEG at
// quality 90 and in PNG. Both write the same file from the same pixels in
// memory; bytes per second counts the picture's pixel bytes, and
// `cpu_ms` is the whole process's processor time (every thread's) per
// write, beside the wall time the benchmark reports.
//
//   build/dev/bench/bench_row_writer --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/bitmap_store.h"
#include "toolkit.h"
#include "toolkit_row_writer.h"
#include "win_kernel.h"

namespace {

constexpr int32_t kWidth = 12000, kHeight = 9000;
constexpr int32_t kBandRows = 610;
// The quality factor of JPEG quality 90.
constexpr int32_t kQuality90 = 28;

// A smooth photo-like picture with some grain, made once.
struct_TK_Bitmap *photo() {
    static struct_TK_Bitmap bitmap = [] {
        struct_TK_Bitmap b;
        std::memset(&b, 0, sizeof(b));
        toolkit().createBitmap(&b, sizeof(b), 1, kWidth, kHeight, 24, TK_ORDER_BGR, nullptr,
                               TK_TOP_LEFT, nullptr, 0);
        tk::MemoryRef memory = tk::resolve(&b);
        std::vector<double> across(size_t(kWidth) * 3), down(size_t(kHeight) * 3);
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) across[size_t(x) * 3 + c] = std::sin(x * 0.002 + c);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int c = 0; c < 3; ++c) down[size_t(y) * 3 + c] = std::cos(y * 0.0015 - c);
        uint32_t grain = 1;
        for (int32_t y = 0; y < kHeight; ++y) {
            uint8_t *row = tk::displayRow(&b, memory, y);
            for (int32_t x = 0; x < kWidth; ++x)
                for (int c = 0; c < 3; ++c) {
                    grain = grain * 1103515245u + 12345u;
                    const double wave = across[size_t(x) * 3 + c] * down[size_t(y) * 3 + c];
                    row[x * 3 + c] = uint8_t(std::lround(127 + 100 * wave + int(grain >> 28) - 8));
                }
        }
        return b;
    }();
    return &bitmap;
}

double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

std::string outputPath(const char *ending) {
    return "/tmp/bench_row_writer_" + std::to_string(getpid()) + ending;
}

int writeByRows(const WideString &path, int32_t format, int32_t quality) {
    struct_TK_Bitmap *picture = photo();
    tk::MemoryRef memory = tk::resolve(picture);
    const uint8_t *top = tk::displayRow(picture, memory, 0);
    const ptrdiff_t stride = picture->BytesPerLine;
    TkRowWriter writer(path.get(), format, kWidth, kHeight, quality);
    for (int32_t y = 0; y < kHeight && writer.status() == TK_SUCCESS; y += kBandRows) {
        const int32_t count = kHeight - y < kBandRows ? kHeight - y : kBandRows;
        writer.write(top + ptrdiff_t(y) * stride, stride, count);
    }
    return writer.finish();
}

void writeFile(benchmark::State &state, int32_t format, int32_t quality, bool byRows) {
    struct_TK_Bitmap *picture = photo();
    const std::string path = outputPath(format == TK_FMT_PNG ? ".png" : ".jpg");
    const WideString wide(path);
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        const int status =
            byRows ? writeByRows(wide, format, quality)
                   : toolkit().saveFile(wide.get(), picture, format, 24, quality, nullptr);
        if (status != TK_SUCCESS) {
            state.SkipWithError("the write failed");
            break;
        }
    }
    const double cpuMs = (processCpuMs() - cpuBefore) / double(state.iterations());
    FILE *file = std::fopen(path.c_str(), "rb");
    long size = 0;
    if (file) {
        std::fseek(file, 0, SEEK_END);
        size = std::ftell(file);
        std::fclose(file);
    }
    std::remove(path.c_str());
    state.counters["cpu_ms"] = cpuMs;
    state.counters["file_MB"] = double(size) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

void BM_JpegByRows(benchmark::State &state) { writeFile(state, TK_FMT_JPEG, kQuality90, true); }
void BM_JpegSaveFile(benchmark::State &state) { writeFile(state, TK_FMT_JPEG, kQuality90, false); }
void BM_PngByRows(benchmark::State &state) { writeFile(state, TK_FMT_PNG, 0, true); }
void BM_PngSaveFile(benchmark::State &state) { writeFile(state, TK_FMT_PNG, 0, false); }

BENCHMARK(BM_JpegByRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JpegSaveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngByRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngSaveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
