// The HEIF reader on 12-megapixel photos (4032 x 3024, a phone's size) from
// bytes in memory, pixel memory included: a HEIC with a stored 320 x 240
// thumbnail and an AVIF without one, each decoded whole and asked for
// 200 x 150 (which the HEIC answers from its thumbnail). The photos are
// made here first with libheif's encoders.
#include <benchmark/benchmark.h>
#include <libheif/heif.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/heif_codec.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kWidth = 4032, kHeight = 3024;

// The caller owns the returned image. Its size is 12,192,768 pixels, or 36,578,304 bytes of RGB
// samples.
heif_image *makePhoto() {
    heif_image *image = nullptr;
    heif_image_create(kWidth, kHeight, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, kWidth, kHeight, 8);
    // libheif chooses the row length and may pad it, so rows are found by stride and not by kWidth
    // * 3.
    int stride = 0;
    uint8_t *pixels = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // A fixed seed gives the same photo on every run, which keeps results comparable.
    uint32_t grain = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                // Unsigned arithmetic wraps by definition here. The top four bits, 0 to 15, less 8
                // become a grain of -8 to 7.
                grain = grain * 1103515245u + 12345u;
                // The wave lies within -1 to 1, so samples stay between 127 - 100 - 8 = 19 and 127
                // + 100 + 7 = 234 and the cast never wraps. The first sample has wave 0 and grain
                // bits 4, giving 123. Adding c shifts the phase, so the channels differ.
                const double wave = std::sin(x * 0.004 + c) * std::cos(y * 0.003 - c);
                pixels[size_t(y) * size_t(stride) + size_t(x) * 3 + size_t(c)] =
                    uint8_t(std::lround(127 + 100 * wave + int(grain >> 28) - 8));
            }
    return image;
}

// libheif hands the finished file to this callback; userdata is the Bytes passed to
// heif_context_write. Appending keeps the result right even if the data came in several pieces.
heif_error writeToBytes(heif_context *, const void *data, size_t size, void *userdata) {
    auto *out = static_cast<Bytes *>(userdata);
    out->insert(out->end(), static_cast<const uint8_t *>(data),
                static_cast<const uint8_t *>(data) + size);
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

Bytes encode(heif_compression_format format, int thumbnail) {
    // Made once and never released, since both formats are encoded from the same photo.
    static heif_image *photo = makePhoto();
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, format, &encoder);
    heif_encoder_set_lossy_quality(encoder, 85);
    // The quickest settings: only decoding is measured.
    heif_encoder_set_parameter(encoder, format == heif_compression_AV1 ? "speed" : "preset",
                               format == heif_compression_AV1 ? "9" : "ultrafast");
    // The thumbnail call needs this handle to know which image the thumbnail belongs to.
    heif_image_handle *handle = nullptr;
    heif_context_encode_image(context, photo, encoder, nullptr, &handle);
    // The value bounds the longer side: 320 turns 4032 x 3024 into 320 x 240. Zero leaves the
    // thumbnail out.
    if (thumbnail)
        heif_context_encode_thumbnail(context, photo, handle, encoder, nullptr, thumbnail, nullptr);
    heif_writer writer{1, writeToBytes};
    Bytes bytes;
    // Writes what the context holds at this point, so it must follow both encode calls.
    heif_context_write(context, &writer, &bytes);
    heif_image_handle_release(handle);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return bytes;
}

const Bytes &heicPhoto() {
    // Encoded on the first call. That call is made while the arguments of load are evaluated,
    // before its timed loop starts.
    static const Bytes bytes = encode(heif_compression_HEVC, 320);
    return bytes;
}
const Bytes &avifPhoto() {
    static const Bytes bytes = encode(heif_compression_AV1, 0);
    return bytes;
}

void load(benchmark::State &state, const Bytes &file, int32_t reduceToWidth,
          int32_t reduceToHeight) {
    // Zero for both sizes asks for the whole picture.
    tk::DecodeRequest request;
    request.reduceToWidth = reduceToWidth;
    request.reduceToHeight = reduceToHeight;
    for (auto _ : state) {
        struct_TK_Bitmap bitmap;
        // The struct starts uninitialised, and freeBitmap runs on it even after a failed load, so
        // it is set up before anything else.
        toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
        tk::BitmapSink sink(&bitmap);
        tk::ImageInfo info;
        tk::MemorySource source({file.data(), file.size()});
        if (tk::kHeifCodec.load(source, request, sink, &info) != TK_SUCCESS)
            state.SkipWithError("the photo did not load");
        benchmark::DoNotOptimize(bitmap.Width);
        toolkit().freeBitmap(&bitmap);
    }
}

void BM_HeicWhole(benchmark::State &state) { load(state, heicPhoto(), 0, 0); }
// 200 x 150 keeps the photo's 4:3 shape and is smaller than the 320 x 240 thumbnail on both sides.
void BM_HeicTo200x150(benchmark::State &state) { load(state, heicPhoto(), 200, 150); }
void BM_AvifWhole(benchmark::State &state) { load(state, avifPhoto(), 0, 0); }

BENCHMARK(BM_HeicWhole)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HeicTo200x150)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AvifWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
