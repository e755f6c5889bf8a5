// Turning, flipping and resizing a camera-sized picture: 6000 x 4000 at 24
// bits (72 MB) through the image object's members, beside plain copies of
// the same bytes (the floor for a turn, which moves every pixel into new
// memory). Throughput counts the picture's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "extImage.h"
#include "kernel/bitmap_store.h"
#include "toolkit.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kMarker = 0x12348765;

// An object holding a 6000 x 4000 24-bit picture of noise, as a load leaves
// it.
void givePicture(extImage &image) {
    std::vector<uint8_t> pixels(tk::rowStride(kWidth, 24) * kHeight);
    uint32_t state = 12345;
    for (uint8_t &b : pixels) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 24);
    }
    toolkit().createBitmap(&image.bitmap, sizeof(image.bitmap), 1, kWidth, kHeight, 24,
                           TK_ORDER_BGR, nullptr, TK_TOP_LEFT, pixels.data(),
                           uint32_t(pixels.size()));
    image.magicNumber = kMarker;
}

void countBytes(benchmark::State &state, const extImage &image) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.bitmap.Size));
}

// The floor: the picture's bytes copied into memory that already exists.
void BM_Copy_IntoExistingMemory(benchmark::State &state) {
    extImage image;
    givePicture(image);
    const tk::MemoryRef memory = tk::resolve(&image.bitmap);
    std::vector<uint8_t> target(image.bitmap.Size);
    for (auto _ : state) {
        std::memcpy(target.data(), memory->pixels, target.size());
        benchmark::ClobberMemory();
    }
    countBytes(state, image);
}
BENCHMARK(BM_Copy_IntoExistingMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// A copy into a new bitmap, as a turn makes one: allocation included.
void BM_Copy_IntoNewBitmap(benchmark::State &state) {
    extImage image;
    givePicture(image);
    for (auto _ : state) {
        struct_TK_Bitmap copy;
        std::memset(&copy, 0, sizeof(copy));
        if (toolkit().copyRect(&copy, &image.bitmap, sizeof(copy), 0, 0, kWidth, kHeight) !=
            TK_SUCCESS)
            state.SkipWithError("copy failed");
        toolkit().freeBitmap(&copy);
    }
    countBytes(state, image);
}
BENCHMARK(BM_Copy_IntoNewBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateRight(benchmark::State &state) {
    extImage image;
    givePicture(image);
    for (auto _ : state) image.RotateRight();
    countBytes(state, image);
}
BENCHMARK(BM_RotateRight)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RotateLeft(benchmark::State &state) {
    extImage image;
    givePicture(image);
    for (auto _ : state) image.RotateLeft();
    countBytes(state, image);
}
BENCHMARK(BM_RotateLeft)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlipVert(benchmark::State &state) {
    extImage image;
    givePicture(image);
    for (auto _ : state) image.FlipVert();
    countBytes(state, image);
}
BENCHMARK(BM_FlipVert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FlipHorz(benchmark::State &state) {
    extImage image;
    givePicture(image);
    for (auto _ : state) image.FlipHorz();
    countBytes(state, image);
}
BENCHMARK(BM_FlipHorz)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resampling shrinks the picture in place: each run starts from a fresh
// copy, made outside the timing.
void BM_Resample_1200x800(benchmark::State &state) {
    extImage original;
    givePicture(original);
    for (auto _ : state) {
        state.PauseTiming();
        extImage image(original);
        state.ResumeTiming();
        image.Resample(1200, 800, 1);
        if (image.GetWidth() != 1200 || image.GetHeight() != 800) {
            state.SkipWithError("the toolkit's resize refused the picture");
            break;
        }
    }
    countBytes(state, original);
}
BENCHMARK(BM_Resample_1200x800)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate45(benchmark::State &state) {
    extImage original;
    givePicture(original);
    for (auto _ : state) {
        state.PauseTiming();
        extImage image(original);
        state.ResumeTiming();
        image.Rotate(45, true);
    }
    countBytes(state, original);
}
BENCHMARK(BM_Rotate45)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
