// Painting a camera-sized picture: Draw of a 6000 x 4000 24-bit picture into
// a 1280 x 853 memory DC in each display mode, and DrawPart of a 1280 x 853
// part 1:1; the raster library's scaler alone with each of its filters; and
// beside them, in the same run and on the same pixels, pixman scaling the
// same rows into the same kind of 32-bit surface with the filter of each
// mode (its separable convolution for the area average and the widened
// cubic), and a plain copy of the destination's bytes. All of them run on
// one core: neither the scaler nor pixman's compositing splits its work.
// bench/compare_paint.py adds Pillow's resize and prints the ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "extImage.h"
#include "kernel/bitmap_store.h"
#include "raster/scaler.h"
#include "toolkit.h"

namespace {

constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;
constexpr int kDestWidth = 1280;
constexpr int kDestHeight = 853;

// The picture's bytes: 65536 bytes of a linear congruential sequence,
// repeated. bench/compare_paint.py makes the same bytes for Pillow.
std::vector<uint8_t> pictureBytes(size_t count) {
    std::vector<uint8_t> block(65536);
    uint32_t state = 12345;
    for (uint8_t &b : block) {
        state = state * 1103515245u + 12345u;
        b = uint8_t(state >> 24);
    }
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; i += block.size())
        std::memcpy(bytes.data() + i, block.data(), std::min(block.size(), count - i));
    return bytes;
}

// One image object holding the picture, top row first; its rows are also
// what pixman reads.
struct Picture {
    Picture() {
        const size_t stride = size_t(kWidth) * 3;  // a multiple of 4: no padding
        const std::vector<uint8_t> bytes = pictureBytes(stride * kHeight);
        toolkit().createBitmap(&image.bitmap, sizeof(struct_TK_Bitmap), 1, kWidth, kHeight, 24,
                               TK_ORDER_BGR, nullptr, TK_TOP_LEFT, bytes.data(),
                               uint32_t(bytes.size()));
        image.magicNumber = extImage::kLoadedMarker;
        memory = tk::resolve(&image.bitmap);
        rows = memory->pixels;
    }
    extImage image;
    tk::MemoryRef memory;  // keeps the rows alive while the benchmark reads them
    uint8_t *rows = nullptr;
};

Picture &picture() {
    static Picture p;
    return p;
}

struct Canvas {
    Canvas(int width, int height) {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, width, height);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// Draw in a display mode: 0 the fast paint (the non-zero last argument
// keeps it), 0x200 resampled, 0x400 bicubic.
void BM_Draw_6000x4000_To_1280x853(benchmark::State &state) {
    Picture &p = picture();
    const uint32_t mode = uint32_t(state.range(0));
    Canvas canvas(kDestWidth, kDestHeight);
    RECT dest{0, 0, kDestWidth, kDestHeight};
    toolkit().setDisplayMode(0xFFFFFFFFu, mode);
    for (auto _ : state) {
        p.image.Draw(canvas.dc, &dest, nullptr, mode == 0 ? 1 : 0);
        benchmark::ClobberMemory();
    }
    toolkit().setDisplayMode(0xFFFFFFFFu, 0);
    state.SetLabel(mode == 0 ? "fast" : mode == 0x200 ? "resample" : "bicubic");
}
BENCHMARK(BM_Draw_6000x4000_To_1280x853)
    ->Arg(0)
    ->Arg(0x200)
    ->Arg(0x400)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DrawPart_OneToOne_1280x853(benchmark::State &state) {
    Picture &p = picture();
    Canvas canvas(kDestWidth, kDestHeight);
    RECT source{2000, 1500, 2000 + kDestWidth, 1500 + kDestHeight};
    RECT dest{0, 0, kDestWidth, kDestHeight};
    for (auto _ : state) {
        p.image.DrawPart(canvas.dc, &source, &dest, 1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPart_OneToOne_1280x853)->Unit(benchmark::kMillisecond)->UseRealTime();

// The raster library's scaler on the same rows into 32-bit rows, with one
// filter on both axes: 0 nearest, 1 area average (box), 2 bilinear (two
// taps an axis, as growing uses), 3 cubic widened by the shrink factor.
class BenchRows : public raster::ScaleSource {
public:
    explicit BenchRows(const uint8_t *rows) : rows_(rows) {}
    int channels() const override { return 3; }
    const uint8_t *row(int row, int first, int) override {
        return rows_ + (size_t(row) * kWidth + size_t(first)) * 3;
    }

private:
    const uint8_t *rows_;
};

class BenchTarget : public raster::ScaleTarget {
public:
    explicit BenchTarget(uint8_t *rows) : rows_(rows) {}
    int channels() const override { return 4; }
    bool keepsFourth() const override { return false; }
    uint8_t fourthFill() const override { return 0; }
    uint8_t *directRow(int y) override { return rows_ + size_t(y) * kDestWidth * 4; }
    void put(int y, int x, int count, const uint8_t *pixels) override {
        std::memcpy(directRow(y) + size_t(x) * 4, pixels, size_t(count) * 4);
    }

private:
    uint8_t *rows_;
};

void BM_Raster_6000x4000_To_1280x853(benchmark::State &state) {
    static const raster::AxisFilter filters[] = {
        raster::AxisFilter::Nearest, raster::AxisFilter::Box, raster::AxisFilter::Linear,
        raster::AxisFilter::Cubic};
    static const char *const names[] = {"nearest", "area average", "bilinear", "bicubic"};
    Picture &p = picture();
    const int filter = int(state.range(0));
    std::vector<uint8_t> dest(size_t(kDestWidth) * kDestHeight * 4);
    raster::AxisRequest across, down;
    across.destExtent = across.destLength = kDestWidth;
    across.sourceExtent = across.sourceLength = kWidth;
    down.destExtent = down.destLength = kDestHeight;
    down.sourceExtent = down.sourceLength = kHeight;
    for (auto _ : state) {
        // The mappings are made on every paint, as a paint makes them.
        raster::AxisMapping columns, rows;
        raster::buildAxisMapping(across, filters[filter], columns);
        raster::buildAxisMapping(down, filters[filter], rows);
        BenchRows source(p.rows);
        BenchTarget target(dest.data());
        if (!raster::scaleRows(source, columns, rows, target)) state.SkipWithError("no memory");
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(names[filter]);
}
BENCHMARK(BM_Raster_6000x4000_To_1280x853)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// pixman on the same rows (r8g8b8 is B, G, R in memory) into an x8r8g8b8
// surface: 0 nearest, 1 bilinear (four source pixels a destination pixel),
// 2 area average (separable convolution, box reconstruction and box
// sampling: the filter the resample mode computes), 3 a 1:1 copy of the
// 1280 x 853 part, 4 cubic sampling widened by the scale (separable
// convolution, impulse reconstruction: the filter the bicubic mode
// computes), 5 linear sampling widened by the scale (separable
// convolution). The separable filters use one subsample bit: their cost is
// the taps a pixel, and four bits gave the same 158 ms for the box filter
// here (and 416 ms instead of 353 ms for the widened linear one).
void BM_Pixman_6000x4000_To_1280x853(benchmark::State &state) {
    Picture &p = picture();
    const int filter = int(state.range(0));
    std::vector<uint32_t> dest(size_t(kDestWidth) * kDestHeight);
    pixman_image_t *target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kDestWidth, kDestHeight,
                                                      dest.data(), kDestWidth * 4);
    pixman_image_t *source = pixman_image_create_bits(
        PIXMAN_r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t *>(p.rows), kWidth * 3);
    const double sx = double(kWidth) / kDestWidth, sy = double(kHeight) / kDestHeight;
    pixman_fixed_t *params = nullptr;
    if (filter != 3) {
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, pixman_double_to_fixed(sx),
                                    pixman_double_to_fixed(sy));
        pixman_image_set_transform(source, &transform);
    }
    if (filter == 0) pixman_image_set_filter(source, PIXMAN_FILTER_NEAREST, nullptr, 0);
    if (filter == 1) pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    if (filter == 2 || filter == 4 || filter == 5) {
        const pixman_kernel_t reconstruct = filter == 2 ? PIXMAN_KERNEL_BOX : PIXMAN_KERNEL_IMPULSE;
        const pixman_kernel_t sample = filter == 2   ? PIXMAN_KERNEL_BOX
                                       : filter == 4 ? PIXMAN_KERNEL_CUBIC
                                                     : PIXMAN_KERNEL_LINEAR;
        int count = 0;
        params = pixman_filter_create_separable_convolution(&count, pixman_double_to_fixed(sx),
                                                            pixman_double_to_fixed(sy), reconstruct,
                                                            reconstruct, sample, sample, 1, 1);
        pixman_image_set_filter(source, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    }
    const int offsetX = filter == 3 ? 2000 : 0, offsetY = filter == 3 ? 1500 : 0;
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, offsetX, offsetY, 0, 0, 0,
                                 0, kDestWidth, kDestHeight);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    std::free(params);
    pixman_image_unref(source);
    pixman_image_unref(target);
    static const char *const names[] = {"nearest",  "bilinear",       "area average",
                                        "1:1 part", "cubic, widened", "linear, widened"};
    state.SetLabel(names[filter]);
}
BENCHMARK(BM_Pixman_6000x4000_To_1280x853)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A plain copy of the destination's bytes (1280 x 853 x 4): from one buffer
// while it stays in the caches (range 0), and from a ring of buffers larger
// than the caches, as a paint that reads its source from memory (range 1).
void BM_CopyDestinationBytes(benchmark::State &state) {
    const size_t bytes = size_t(kDestWidth) * kDestHeight * 4;
    const size_t ring = state.range(0) ? 24 : 1;
    std::vector<std::vector<uint8_t>> sources(ring, std::vector<uint8_t>(bytes, 7));
    std::vector<std::vector<uint8_t>> targets(ring, std::vector<uint8_t>(bytes, 0));
    size_t next = 0;
    for (auto _ : state) {
        std::memcpy(targets[next].data(), sources[next].data(), bytes);
        benchmark::ClobberMemory();
        next = (next + 1) % ring;
    }
    state.SetLabel(ring > 1 ? "from memory" : "in cache");
}
BENCHMARK(BM_CopyDestinationBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
