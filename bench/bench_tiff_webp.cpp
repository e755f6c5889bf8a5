// Full-size decodes by the TIFF and WebP readers from bytes in memory, pixel
// memory included, beside libtiff's general RGBA reader on the same file: the
// TIFF reader converts rows itself and keeps that general reader for odd
// layouts only, and this shows what that is worth. The pictures, 4000 x 3000,
// are made here first.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/tiff_codec.h"
#include "file/codecs/webp_codec.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWidth = 4000, kHeight = 3000;

// A smooth photo-like picture with some grain.
std::vector<uint8_t> makeRgb(uint32_t width, uint32_t height) {
    // The result depends on the two sizes alone, so the TIFF and WebP files are made from the same
    // pixels.
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    uint32_t grain = 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                grain = grain * 1103515245u + 12345u;
                const double wave = std::sin(x * 0.004 + c) * std::cos(y * 0.003 - c);
                // The sum stays inside a byte without clamping: the wave gives 27 to 227, the top
                // four bits of grain less 8 give -8 to 7, so values run from 19 to 234.
                rgb[(size_t(y) * width + x) * 3 + c] =
                    uint8_t(std::lround(127 + 100 * wave + int(grain >> 28) - 8));
            }
    return rgb;
}

// The in-memory file behind a libtiff handle. The callbacks below share its one position, which a
// seek may leave past the end.
struct MemoryFile {
    Bytes bytes;
    uint64_t position = 0;
};

tmsize_t readProc(thandle_t h, void *buffer, tmsize_t size) {
    auto *file = static_cast<MemoryFile *>(h);
    // Returning here at or past the end also keeps the unsigned subtraction below from wrapping to
    // a huge count.
    if (file->position >= file->bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(size), file->bytes.size() - file->position);
    std::memcpy(buffer, file->bytes.data() + file->position, count);
    file->position += count;
    return tmsize_t(count);
}
tmsize_t writeProc(thandle_t h, void *buffer, tmsize_t size) {
    auto *file = static_cast<MemoryFile *>(h);
    // Grows only when the write ends past the current end, so going back to patch earlier bytes
    // keeps the length. With 108 bytes held, 4 bytes written at position 4 change nothing in size,
    // while 100 written at 108 grow it to 208.
    if (file->position + uint64_t(size) > file->bytes.size())
        file->bytes.resize(file->position + uint64_t(size));
    std::memcpy(file->bytes.data() + file->position, buffer, size_t(size));
    file->position += uint64_t(size);
    return size;
}
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    auto *file = static_cast<MemoryFile *>(h);
    // The offset is unsigned, so a step backwards arrives as a wrapped value and the addition
    // wraps it back. SEEK_SET uses the offset as it stands.
    if (whence == SEEK_CUR) offset += file->position;
    if (whence == SEEK_END) offset += file->bytes.size();
    return file->position = offset;
}
// Nothing is released here: the MemoryFile belongs to the caller, and makeTiff reads its bytes
// after the close.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<MemoryFile *>(h)->bytes.size(); }
// Zero says that no mapping is available, so libtiff goes through readProc.
int mapProc(thandle_t, void **, toff_t *) { return 0; }
void unmapProc(thandle_t, void *, toff_t) {}

// The handle keeps only the address of file, which must therefore outlive the TIFF.
TIFF *openMemory(MemoryFile &file, const char *mode) {
    return TIFFClientOpen("bench", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                          mapProc, unmapProc);
}

Bytes makeTiff(uint16_t compression) {
    const std::vector<uint8_t> rgb = makeRgb(kWidth, kHeight);
    MemoryFile file;
    TIFF *tiff = openMemory(file, "w");
    // TIFFSetField is variadic and converts nothing, so each argument needs the type its tag
    // expects: 32 bits for the width and height.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
    // 3000 rows make 188 strips: 187 full ones and a last one of 8 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    // Rows go in ascending order because a compressed strip can only be written from its start
    // onwards.
    for (uint32_t y = 0; y < kHeight; ++y)
        TIFFWriteScanline(tiff, const_cast<uint8_t *>(&rgb[size_t(y) * kWidth * 3]), y, 0);
    // The close flushes the last strip and writes the directory, so the bytes are complete only
    // after it.
    TIFFClose(tiff);
    return file.bytes;
}

Bytes makeWebp() {
    const std::vector<uint8_t> rgb = makeRgb(kWidth, kHeight);
    uint8_t *out = nullptr;
    const size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 85, &out);
    Bytes bytes(out, out + size);
    // The encoder allocated this buffer, so it goes back through libwebp's own free once copied.
    WebPFree(out);
    return bytes;
}

void decodeWith(benchmark::State &state, const tk::Codec &codec, const Bytes &file) {
    for (auto _ : state) {
        struct_TK_Bitmap bitmap;
        toolkit().initBitmapHandle(&bitmap, sizeof bitmap, 1, 1, 1);
        tk::BitmapSink sink(&bitmap);
        tk::ImageInfo info;
        tk::MemorySource source({file.data(), file.size()});
        // SkipWithError does not leave the loop body, so the bitmap is still freed below after a
        // failed load.
        if (codec.load(source, {}, sink, &info) != TK_SUCCESS) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(sink.pixels());
        toolkit().freeBitmap(&bitmap);
    }
    // An item is a pixel, 12,000,000 for each decode.
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// libtiff's general reader into 32-bit pixels, as the fallback road does.
void decodeGeneral(benchmark::State &state, const Bytes &bytes) {
    std::vector<uint32_t> raster(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        // A fresh copy starts at position 0, so each pass opens the file from its beginning.
        MemoryFile file{bytes};
        // The m in the mode turns off memory mapping.
        TIFF *tiff = openMemory(file, "rm");
        // The last argument stops at the first decoding error, which then returns zero instead of
        // a partly filled raster.
        if (!TIFFReadRGBAImageOriented(tiff, kWidth, kHeight, raster.data(), ORIENTATION_TOPLEFT,
                                       1))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(raster.data());
        TIFFClose(tiff);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// Encoded once, on the first call. The benchmarks call this for an argument, before the timed loop
// begins, so the encoding is not measured.
const Bytes &tiffNone() {
    static const Bytes bytes = makeTiff(COMPRESSION_NONE);
    return bytes;
}
const Bytes &tiffLzw() {
    static const Bytes bytes = makeTiff(COMPRESSION_LZW);
    return bytes;
}
const Bytes &webp() {
    static const Bytes bytes = makeWebp();
    return bytes;
}

void BM_TiffReader_Uncompressed(benchmark::State &state) {
    decodeWith(state, tk::kTiffCodec, tiffNone());
}
void BM_TiffGeneralRgba_Uncompressed(benchmark::State &state) { decodeGeneral(state, tiffNone()); }
void BM_TiffReader_Lzw(benchmark::State &state) { decodeWith(state, tk::kTiffCodec, tiffLzw()); }
void BM_TiffGeneralRgba_Lzw(benchmark::State &state) { decodeGeneral(state, tiffLzw()); }
void BM_WebpReader_Lossy(benchmark::State &state) { decodeWith(state, tk::kWebpCodec, webp()); }

// Without UseRealTime, the items per second are worked out from processor time, not wall time.
BENCHMARK(BM_TiffReader_Uncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffGeneralRgba_Uncompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffReader_Lzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffGeneralRgba_Lzw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebpReader_Lossy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
