// The cost of a handle lookup, which every GDI call pays: GetPixel on a
// memory DC (the DC's handle, then its selected bitmap's surface),
// GetObjectType on a bitmap handle, and a toolkit handle's memory looked up
// by the pixel read. The threaded runs give every thread its own objects, so
// they measure the shared table and its lock, not a shared picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "platform.h"
#include "toolkit.h"

namespace {

void BM_GetPixel_MemoryDc(benchmark::State &state) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(dc, bitmap);
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPixel(dc, x, 3));
        x = (x + 1) & 15;
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_GetPixel_MemoryDc)->ThreadRange(1, 8)->UseRealTime();

void BM_GetObjectType_Bitmap(benchmark::State &state) {
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(GetObjectType(bitmap));
    DeleteObject(bitmap);
}
BENCHMARK(BM_GetObjectType_Bitmap)->ThreadRange(1, 8)->UseRealTime();

void BM_ToolkitGetPixel(benchmark::State &state) {
    struct_TK_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    if (toolkit().createBitmap(&bitmap, sizeof bitmap, 1, 16, 16, 24, TK_ORDER_BGR, nullptr,
                               TK_TOP_LEFT, nullptr, 0) != TK_SUCCESS) {
        state.SkipWithError("createBitmap failed");
        return;
    }
    uint32_t argb = 0;
    int x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tk_get_pixel(&bitmap, x, 3, &argb));
        x = (x + 1) & 15;
    }
    toolkit().freeBitmap(&bitmap);
}
BENCHMARK(BM_ToolkitGetPixel)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
