// Bringing a 24-megapixel photo from a wide-gamut profile (ProPhoto's
// primaries) into sRGB, at 8 and 16 bits per channel, with its transform
// already built (the cache's case: a folder of one camera's photos), and
// the building of a transform for a profile not seen before.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "ops/colour_profile.h"
#include "toolkit.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

std::vector<uint8_t> proPhoto(double gamma) {
    cmsCIExyYTRIPLE primaries{{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(cmsD50_xyY(), &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsMD5computeID(profile);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

struct_TK_Bitmap makePicture(int32_t bitsPerPixel) {
    struct_TK_Bitmap bitmap{};
    tk::createBitmap(&bitmap, sizeof(bitmap), 1, kWidth, kHeight, 24, TK_ORDER_BGR, nullptr,
                     TK_TOP_LEFT, nullptr, 0);
    auto memory = tk::resolve(&bitmap);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t *row = tk::displayRow(&bitmap, memory, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            row[x * 3] = uint8_t(x / 24);
            row[x * 3 + 1] = uint8_t(y / 16 + ((x * y) & 7));
            row[x * 3 + 2] = uint8_t((x + y) / 40);
        }
    }
    if (bitsPerPixel != 24) tk::convertBitmap(&bitmap, &bitmap, bitsPerPixel, TK_ORDER_BGR);
    return bitmap;
}

// The picture is converted again on every iteration: the values change, the
// work does not.
void BM_BringToSrgb(benchmark::State &state) {
    const int32_t depth = int32_t(state.range(0));
    struct_TK_Bitmap picture = makePicture(depth);
    const std::vector<uint8_t> profile = proPhoto(1.8);
    tk::bringToSrgb(&picture, profile);  // builds the transform
    for (auto _ : state) benchmark::DoNotOptimize(tk::bringToSrgb(&picture, profile));
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
    tk::freeBitmap(&picture);
}
BENCHMARK(BM_BringToSrgb)->Arg(24)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

// A profile never seen before on each iteration: the cost of the first
// photo of a camera.
void BM_BuildTransform(benchmark::State &state) {
    struct_TK_Bitmap picture{};
    tk::createBitmap(&picture, sizeof(picture), 1, 16, 16, 24, TK_ORDER_BGR, nullptr, TK_TOP_LEFT,
                     nullptr, 0);
    double gamma = 1.5;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<uint8_t> profile = proPhoto(gamma += 0.0001);
        state.ResumeTiming();
        benchmark::DoNotOptimize(tk::bringToSrgb(&picture, profile));
    }
    tk::freeBitmap(&picture);
}
BENCHMARK(BM_BuildTransform)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
