// A 12000 x 9000 photo-like picture written to a file by the row writer in
// bands of 610 rows, against saveFile of the whole picture, in JPEG at
// quality 90 and in PNG. Both write the same file from the same pixels;
// bytes per second counts the picture's pixel bytes, and `cpu_ms` is the
// whole process's processor time (every thread's) per write, beside the
// wall time the benchmark reports.
//
// The ...Made... cases make each band's rows first, on the toolkit's pool
// (as a contact sheet decodes its next pictures), then write it: the row
// writer encodes a band while the next is made; saveFile's road makes the
// whole picture and then saves it.
//
//   build/dev/bench/bench_row_writer
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/bitmap_store.h"
#include "kernel/work_pool.h"
#include "toolkit.h"
#include "toolkit_row_writer.h"
#include "win_kernel.h"

namespace {

constexpr int32_t kWidth = 12000, kHeight = 9000;
constexpr int32_t kBandRows = 610;
// The quality factor of JPEG quality 90.
constexpr int32_t kQuality90 = 28;

// Row y of a smooth photo-like picture with some grain.
void makeRow(int32_t y, uint8_t *row) {
    uint32_t grain = uint32_t(y) * 2654435761u + 1;
    for (int32_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c) {
            grain = grain * 1103515245u + 12345u;
            const double wave = std::sin(x * 0.002 + c) * std::cos(y * 0.0015 - c);
            row[x * 3 + c] = uint8_t(std::lround(127 + 100 * wave + int(grain >> 28) - 8));
        }
}

// Rows [first, first + count) made on the toolkit's pool, `stride` apart.
void makeRows(int32_t first, int32_t count, uint8_t *rows, ptrdiff_t stride) {
    auto make = [&](size_t i) { makeRow(first + int32_t(i), rows + ptrdiff_t(i) * stride); };
    tk::WorkPool::shared().forEach(size_t(count), make);
}

// The whole picture, made once.
struct_TK_Bitmap *photo() {
    static struct_TK_Bitmap bitmap = [] {
        struct_TK_Bitmap b;
        std::memset(&b, 0, sizeof(b));
        toolkit().createBitmap(&b, sizeof(b), 1, kWidth, kHeight, 24, TK_ORDER_BGR, nullptr,
                               TK_TOP_LEFT, nullptr, 0);
        tk::MemoryRef memory = tk::resolve(&b);
        makeRows(0, kHeight, tk::displayRow(&b, memory, 0), b.BytesPerLine);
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

// The picture's rows written by bands.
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

// Each band made into one band's memory, then written.
int makeAndWriteByRows(const WideString &path, int32_t format, int32_t quality) {
    const ptrdiff_t stride = ptrdiff_t(kWidth) * 3;
    std::vector<uint8_t> band(size_t(stride) * kBandRows);
    TkRowWriter writer(path.get(), format, kWidth, kHeight, quality);
    for (int32_t y = 0; y < kHeight && writer.status() == TK_SUCCESS; y += kBandRows) {
        const int32_t count = kHeight - y < kBandRows ? kHeight - y : kBandRows;
        makeRows(y, count, band.data(), stride);
        writer.write(band.data(), stride, count);
    }
    return writer.finish();
}

// The whole picture made, then saved.
int makeAndSave(const WideString &path, int32_t format, int32_t quality) {
    struct_TK_Bitmap *picture = photo();
    tk::MemoryRef memory = tk::resolve(picture);
    makeRows(0, kHeight, tk::displayRow(picture, memory, 0), picture->BytesPerLine);
    return toolkit().saveFile(path.get(), picture, format, 24, quality, nullptr);
}

enum class Road { byRows, saveFile, madeByRows, madeAndSaved };

int writeOnce(Road road, const WideString &path, int32_t format, int32_t quality) {
    switch (road) {
        case Road::byRows:
            return writeByRows(path, format, quality);
        case Road::saveFile:
            return toolkit().saveFile(path.get(), photo(), format, 24, quality, nullptr);
        case Road::madeByRows:
            return makeAndWriteByRows(path, format, quality);
        case Road::madeAndSaved:
            return makeAndSave(path, format, quality);
    }
    return TK_FAILURE;
}

void writeFile(benchmark::State &state, int32_t format, int32_t quality, Road road) {
    photo();  // made before the clock starts
    const std::string path = "/tmp/bench_row_writer_" + std::to_string(getpid()) +
                             (format == TK_FMT_PNG ? ".png" : ".jpg");
    const WideString wide(path);
    const double cpuBefore = processCpuMs();
    for (auto _ : state) {
        if (writeOnce(road, wide, format, quality) != TK_SUCCESS) {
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

void BM_JpegByRows(benchmark::State &state) {
    writeFile(state, TK_FMT_JPEG, kQuality90, Road::byRows);
}
void BM_JpegSaveFile(benchmark::State &state) {
    writeFile(state, TK_FMT_JPEG, kQuality90, Road::saveFile);
}
void BM_PngByRows(benchmark::State &state) { writeFile(state, TK_FMT_PNG, 0, Road::byRows); }
void BM_PngSaveFile(benchmark::State &state) { writeFile(state, TK_FMT_PNG, 0, Road::saveFile); }
void BM_JpegMadeByRows(benchmark::State &state) {
    writeFile(state, TK_FMT_JPEG, kQuality90, Road::madeByRows);
}
void BM_JpegMadeAndSaved(benchmark::State &state) {
    writeFile(state, TK_FMT_JPEG, kQuality90, Road::madeAndSaved);
}
void BM_PngMadeByRows(benchmark::State &state) {
    writeFile(state, TK_FMT_PNG, 0, Road::madeByRows);
}
void BM_PngMadeAndSaved(benchmark::State &state) {
    writeFile(state, TK_FMT_PNG, 0, Road::madeAndSaved);
}

BENCHMARK(BM_JpegByRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JpegSaveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngByRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngSaveFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JpegMadeByRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_JpegMadeAndSaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngMadeByRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngMadeAndSaved)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
