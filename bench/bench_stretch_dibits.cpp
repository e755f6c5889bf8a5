// StretchDIBits on a camera-sized picture: a 6000 x 4000 24-bit DIB painted
// 1:1 into a 32-bit compatible bitmap, and shrunk to 1280 x 853 with
// HALFTONE (area averaging), as a thumbnail or a fitted view is painted.
// Throughput counts the source DIB's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

struct Picture {
    Picture() {
        header.biSize = sizeof header;
        header.biWidth = kWidth;
        header.biHeight = kHeight;  // bottom-up, as most DIBs are
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        stride = (kWidth * 3 + 3) & ~3;
        bits.resize(size_t(stride) * kHeight);
        uint32_t state = 12345;
        for (uint8_t &b : bits) {
            state = state * 1103515245u + 12345u;
            b = uint8_t(state >> 24);
        }
    }
    const BITMAPINFO *info() const { return reinterpret_cast<const BITMAPINFO *>(&header); }
    BITMAPINFOHEADER header{};
    int stride = 0;
    std::vector<uint8_t> bits;
};

const Picture &picture() {
    static const Picture p;
    return p;
}

void paint(benchmark::State &state, int destWidth, int destHeight, int mode) {
    const Picture &p = picture();
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, destWidth, destHeight);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SetStretchBltMode(dc, mode);
    for (auto _ : state) {
        const int lines = StretchDIBits(dc, 0, 0, destWidth, destHeight, 0, 0, kWidth, kHeight,
                                        p.bits.data(), p.info(), DIB_RGB_COLORS, SRCCOPY);
        if (lines != kHeight) state.SkipWithError("StretchDIBits failed");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bits.size()));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}

void BM_StretchDIBits_24To32_OneToOne(benchmark::State &state) {
    paint(state, kWidth, kHeight, COLORONCOLOR);
}
BENCHMARK(BM_StretchDIBits_24To32_OneToOne)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StretchDIBits_24To32_HalftoneShrink(benchmark::State &state) {
    paint(state, 1280, 853, HALFTONE);
}
BENCHMARK(BM_StretchDIBits_24To32_HalftoneShrink)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StretchDIBits_24To32_NearestShrink(benchmark::State &state) {
    paint(state, 1280, 853, COLORONCOLOR);
}
BENCHMARK(BM_StretchDIBits_24To32_NearestShrink)->Unit(benchmark::kMillisecond)->UseRealTime();

// GetWidth asks the memory-validity check each time it is called.
void BM_AfxIsValidAddress_164Bytes(benchmark::State &state) {
    alignas(64) static uint8_t record[4096 + 164];
    // Placed across a page boundary, the worst case for a 164-byte record.
    const uint8_t *address = record + 4096 - (reinterpret_cast<uintptr_t>(record) % 4096) - 80;
    for (auto _ : state) benchmark::DoNotOptimize(AfxIsValidAddress(address, 164, TRUE));
}
BENCHMARK(BM_AfxIsValidAddress_164Bytes);

}  // namespace

BENCHMARK_MAIN();
