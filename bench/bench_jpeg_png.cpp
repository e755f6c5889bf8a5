// Full-size decodes of a large photo (JPEG) and a large picture with alpha
// (PNG) by the toolkit's readers, from bytes in memory, pixel memory
// included. The pictures come from EXTIMAGE_BENCH_JPEG and EXTIMAGE_BENCH_PNG
// when set (to compare with other decoders on the same file, e.g.
// `djpeg -outfile /dev/null photo.jpg`); otherwise a 6000 x 4000 JPEG and a
// 2000 x 1500 RGBA PNG are made here first.
#include <benchmark/benchmark.h>
#include <spng.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// clang-format off
#include <jpeglib.h>  // after <cstdio>: it needs FILE and size_t
// clang-format on

#include "file/codecs/codec.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "png_encode.h"
#include "toolkit.h"

namespace tk {
// A const object at namespace scope is local to its source file by default; extern makes these
// names refer to the codecs defined elsewhere.
extern const Codec kJpegCodec;
extern const Codec kPngCodec;
}  // namespace tk

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readBytes(const char *path) {
    // A path that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A smooth photo-like picture with some grain, so the coefficients are
// neither all zero nor noise.
uint8_t sampleAt(uint32_t x, uint32_t y, uint32_t channel, uint32_t &grain) {
    // The caller owns the grain state and passes it to every call, so the picture depends on the
    // order in which samples are asked for. Starting from 1 and going row by row repeats it
    // exactly.
    grain = grain * 1103515245u + 12345u;
    const double wave = std::sin(x * 0.004 + channel) * std::cos(y * 0.003 - channel);
    // 127 plus or minus 100, with a grain of -8 to 7, stays within 19 to 234, so the cast loses
    // nothing.
    return uint8_t(std::lround(127 + 100 * wave + int(grain >> 28) - 8));
}

Bytes makeJpeg(uint32_t width, uint32_t height) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it. The standard one ends the process on a fatal error.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output itself and enlarges it as
    // needed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. The quality comes after,
    // because this call would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(width) * 3);
    uint32_t grain = 1;
    // jpeg_write_scanlines advances next_scanline; the loop has no counter of its own.
    while (cinfo.next_scanline < height) {
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                row[x * 3 + c] = sampleAt(x, cinfo.next_scanline, c, grain);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress, so the copy waits for it.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress leaves the output buffer alone; it came from malloc and is the
    // caller's to free.
    std::free(buffer);
    return out;
}

Bytes makePng(uint32_t width, uint32_t height) {
    // 2000 x 1500 pixels at 4 bytes make 12,000,000 bytes. The alpha channel is filled by sampleAt
    // too, so it varies from pixel to pixel and is never fully clear or fully opaque.
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    uint32_t grain = 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 4; ++c)
                pixels[(size_t(y) * width + x) * 4 + c] = sampleAt(x, y, c, grain);
    return tktest::encodeSpng({width, height, 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 0, 0, 0}, pixels);
}

const Bytes &photo() {
    // The lambda runs once, on the first call. Both JPEG benchmarks then decode the same bytes,
    // and the reading or encoding happens before decode starts its timed loop.
    static const Bytes bytes = [] {
        const char *path = std::getenv("EXTIMAGE_BENCH_JPEG");
        return path ? readBytes(path) : makeJpeg(6000, 4000);
    }();
    return bytes;
}

const Bytes &alphaPicture() {
    static const Bytes bytes = [] {
        const char *path = std::getenv("EXTIMAGE_BENCH_PNG");
        return path ? readBytes(path) : makePng(2000, 1500);
    }();
    return bytes;
}

void decode(benchmark::State &state, const tk::Codec &codec, const Bytes &bytes, int32_t order) {
    tk::DecodeRequest request;
    request.order = order;
    int64_t pixels = 0;
    for (auto _ : state) {
        struct_TK_Bitmap bitmap;
        // Prepares the uninitialised struct for the sink; like the free at the end, it falls
        // within the measured time.
        toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
        tk::BitmapSink sink(&bitmap);
        tk::ImageInfo info;
        tk::MemorySource source({bytes.data(), bytes.size()});
        const int status = codec.load(source, request, sink, &info);
        if (status != TK_SUCCESS) {
            state.SkipWithError("the picture did not decode");
            break;
        }
        benchmark::DoNotOptimize(sink.pixels());
        // Taken from the decoded file, since a picture named by the environment can have any size.
        // The cast comes first, so the product is computed in 64 bits.
        pixels = int64_t(info.width) * info.height;
        toolkit().freeBitmap(&bitmap);
    }
    // kIsRate divides the total by the elapsed time. For a 6000 x 4000 photo each iteration counts
    // 24, so 10 iterations in 2 seconds show as 120.
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(pixels) / 1e6 * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_JpegLoadBgr(benchmark::State &state) {
    decode(state, tk::kJpegCodec, photo(), TK_ORDER_BGR);
}
void BM_JpegLoadGray(benchmark::State &state) {
    decode(state, tk::kJpegCodec, photo(), TK_ORDER_GRAY);
}
void BM_PngLoadBgra(benchmark::State &state) {
    decode(state, tk::kPngCodec, alphaPicture(), TK_ORDER_BGR);
}
void BM_PngLoadRgba(benchmark::State &state) {
    decode(state, tk::kPngCodec, alphaPicture(), TK_ORDER_RGB);
}

// UseRealTime bases the timing and the Mpixel/s rate on wall time, so work a decoder did on other
// threads would not distort them.
BENCHMARK(BM_JpegLoadBgr)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegLoadGray)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoadBgra)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoadRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
