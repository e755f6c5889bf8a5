// Loading and saving a 24-megapixel 24-bit BMP, through the file module (as
// a user waits for it) and through the codec alone (no file system), plus the
// colour conversions a load or save at another depth adds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/display_operations.h"
#include "file/codecs/bmp_codec.h"
#include "file/file_operations.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "platform.h"
#include "toolkit.h"

namespace {

// 6000 pixels at 3 bytes make rows of 18,000 bytes, a multiple of 4, so the BMP's rows need no
// padding. The pixels come to 72,000,000 bytes, a figure the buffer in Fixture relies on.
constexpr int32_t kWidth = 6000;
constexpr int32_t kHeight = 4000;

// A photo-sized picture with smooth gradients and some detail.
struct_TK_Bitmap makePicture() {
    struct_TK_Bitmap bitmap{};
    // No pixel data is passed in, so the loops below have to write every row.
    tk::createBitmap(&bitmap, sizeof(bitmap), 1, kWidth, kHeight, 24, TK_ORDER_BGR, nullptr,
                     TK_TOP_LEFT, nullptr, 0);
    auto memory = tk::resolve(&bitmap);
    for (int32_t y = 0; y < kHeight; ++y) {
        uint8_t *row = tk::displayRow(&bitmap, memory, y);
        for (int32_t x = 0; x < kWidth; ++x) {
            // Each channel climbs to about 249: 5999 / 24, 3999 / 16 and 9998 / 40 all give 249.
            // The product x * y peaks at 23,990,001, well inside an int32_t, and its low three
            // bits add a ripple of 0 to 7 to the middle channel.
            row[x * 3] = uint8_t(x / 24);
            row[x * 3 + 1] = uint8_t(y / 16 + ((x * y) & 7));
            row[x * 3 + 2] = uint8_t((x + y) / 40);
        }
    }
    return bitmap;
}

struct Fixture {
    Fixture() {
        picture = makePicture();
        // mkdtemp writes the folder's final name over the X's, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/extimage-bench-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/big.bmp";
        toolkit().saveFile(WideString(path).get(), &picture, TK_FMT_BMP, 24, 0, nullptr);
        FILE *file = std::fopen(path.c_str(), "rb");
        // Room for the 72,000,000 pixel bytes and 54 more. The second resize cuts the vector to
        // what fread returned, so its size is the number of bytes read.
        bytes.resize(size_t(kWidth) * 3 * kHeight + 54);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
    }
    // Runs at program exit, as the only instance is a static. rmdir removes only an empty folder,
    // so big.bmp goes first, and a benchmark that writes another file there must delete it itself.
    ~Fixture() {
        tk::freeBitmap(&picture);
        std::remove(path.c_str());
        rmdir(folder.c_str());
    }
    struct_TK_Bitmap picture;
    std::string folder, path;
    // The file as saved. Its size is also the byte count per iteration that the load, save, decode
    // and encode benchmarks report.
    std::vector<uint8_t> bytes;
};

Fixture &fixture() {
    // Built on the first call, which each benchmark makes before its timed loop, so making the
    // picture is not measured. Later benchmarks read the same picture and bytes, so none may
    // change them.
    static Fixture instance;
    return instance;
}

void BM_LoadBmpFile(benchmark::State &state) {
    Fixture &f = fixture();
    WideString path(f.path);
    for (auto _ : state) {
        struct_TK_Bitmap bitmap{};
        if (toolkit().loadFile(path.get(), &bitmap, sizeof(bitmap), 0, TK_ORDER_BGR, nullptr,
                               nullptr) != TK_SUCCESS)
            state.SkipWithError("load failed");
        // Freed inside the loop: the release is part of the measured time, and a single picture's
        // memory is held at once.
        tk::freeBitmap(&bitmap);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_LoadBmpFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveBmpFile(benchmark::State &state) {
    Fixture &f = fixture();
    WideString path(f.folder + "/saved.bmp");
    for (auto _ : state) {
        if (toolkit().saveFile(path.get(), &f.picture, TK_FMT_BMP, 24, 0, nullptr) != TK_SUCCESS)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
    // Every iteration writes to the same path, so one removal is enough for the fixture's rmdir to
    // find the folder empty.
    std::remove((f.folder + "/saved.bmp").c_str());
}
BENCHMARK(BM_SaveBmpFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBmpInMemory(benchmark::State &state) {
    Fixture &f = fixture();
    for (auto _ : state) {
        struct_TK_Bitmap bitmap{};
        // The sink stands between the codec and the bitmap: the codec is handed only the sink, and
        // the decoded picture is freed through the bitmap.
        tk::BitmapSink sink(&bitmap);
        tk::ImageInfo info;
        tk::MemorySource source({f.bytes.data(), f.bytes.size()});
        tk::kBmpCodec.load(source, tk::DecodeRequest{}, sink, &info);
        tk::freeBitmap(&bitmap);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_DecodeBmpInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture a writer reads, with its memory resolved once, as saves do.
struct Picture {
    const struct_TK_Bitmap *bitmap;
    tk::BitmapMemory *memory;
};

// Called back by the encoder for a row at a time; context is the Picture whose address was put in
// the EncodeSource.
const uint8_t *rowOf(const void *context, int32_t y) {
    const auto *picture = static_cast<const Picture *>(context);
    return tk::displayRow(picture->bitmap, picture->memory, y);
}

void BM_EncodeBmpInMemory(benchmark::State &state) {
    Fixture &f = fixture();
    // Picture keeps only a plain pointer to this memory, so the reference has to stay in scope
    // until the last save.
    const tk::MemoryRef memory = tk::resolve(&f.picture);
    const Picture picture{&f.picture, memory};
    const tk::EncodeSource source{&f.picture, &rowOf, &picture, nullptr};
    // Declared outside the loop so that capacity gained in one iteration can serve the next.
    std::vector<uint8_t> out;
    for (auto _ : state) {
        tk::kBmpCodec.save(source, 24, 0, TK_FMT_BMP, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}
BENCHMARK(BM_EncodeBmpInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

// Conversions from the 24-bit picture: a fast path (order swap, 32 bits),
// the general path (16 bits) and the quantizer (8 bits).
void BM_Convert(benchmark::State &state) {
    Fixture &f = fixture();
    const int32_t bits = int32_t(state.range(0));
    const int32_t order = int32_t(state.range(1));
    for (auto _ : state) {
        struct_TK_Bitmap out{};
        tk::convertBitmap(&out, &f.picture, bits, order);
        tk::freeBitmap(&out);
    }
    // Items are pixels, 24,000,000 an iteration, so runs at different depths compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
// Each pair is the bit depth and then the channel order, read back as range(0) and range(1). The
// two 8-bit runs differ only in the order.
BENCHMARK(BM_Convert)
    ->Args({24, TK_ORDER_RGB})
    ->Args({32, TK_ORDER_BGR})
    ->Args({16, TK_ORDER_BGR})
    ->Args({8, TK_ORDER_GRAY})
    ->Args({8, TK_ORDER_BGR})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
