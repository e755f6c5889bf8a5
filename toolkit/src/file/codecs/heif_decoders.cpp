/*
 * Adapts libde265 and dav1d to libheif's decoder plugin interface through four callback tables:
 * for each coding, one with the in-loop filters and one without. libheif creates a decoder, pushes
 * coded bytes, asks for the image and frees the decoder; the void pointer that travels between
 * these calls is an HevcDecoder or Av1Decoder allocated here. HEVC units go to the library as they
 * are pushed, while AV1 bytes are gathered until the decode call. In both cases the decoded planes
 * are copied into a new heif_image that the caller then owns. The decoders share only the live
 * count, from which each new one takes its number of threads.
 */
#include "file/codecs/heif_decoders.h"

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "kernel/bitmap_store.h"
#include "kernel/work_pool.h"

namespace tk::heif {

namespace {

// Above the priorities of libheif's own decoders for the same codings; the
// decoders without in-loop filters are taken only when a load names them.
constexpr int kPriority = 200;
// Has to stay above 0, which tells libheif that the format is not supported, and below kPriority,
// so that the filtering decoder wins when no name is given.
constexpr int kNamedOnly = 1;

constexpr heif_error kOk = {heif_error_Ok, heif_suberror_Unspecified, "Success"};

// The error carries the pointer itself, not a copy of the text, so pass string literals or other
// text that outlives the error.
heif_error decoderError(const char *message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

constexpr heif_error kNoData = {heif_error_Decoder_plugin_error, heif_suberror_No_item_data,
                                "the image holds no coded data"};

// Adds a plane of `bits` per sample to `image` and copies `height` rows of
// `width` samples from `rows` into it.
heif_error addPlane(heif_image *image, heif_channel channel, int width, int height, int bits,
                    const uint8_t *rows, ptrdiff_t stride) {
    if (width <= 0 || height <= 0 || !rows) return decoderError("a plane without samples");
    const heif_error error = heif_image_add_plane(image, channel, width, height, bits);
    if (error.code != heif_error_Ok) return error;
    int targetStride = 0;
    uint8_t *target = heif_image_get_plane(image, channel, &targetStride);
    if (!target) return decoderError("a plane without memory");
    // Samples deeper than 8 bits take two bytes each: at 10 bits (10 + 7) / 8 gives 2, so a row
    // 4032 wide is 8064 bytes.
    const size_t rowBytes = size_t(width) * size_t((bits + 7) / 8);
    // Copied row by row because the two strides are independent and either may include padding.
    // The source stride keeps its sign, so rows stored bottom up are walked correctly too.
    for (int y = 0; y < height; ++y)
        std::memcpy(target + size_t(y) * size_t(targetStride), rows + ptrdiff_t(y) * stride,
                    rowBytes);
    return kOk;
}

void setColours(heif_image *image, int primaries, int transfer, int matrix, bool fullRange) {
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    // A missing colour profile does not fail the picture; it is handed over without one.
    if (!nclx) return;
    // Values the library does not know keep its defaults.
    heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(transfer));
    heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(matrix));
    nclx->full_range_flag = fullRange ? 1 : 0;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
}

// Decoders alive at once in the process: the tiles of a grid photo, each
// with a decoder of its own, and the photos of a sheet decoding side by
// side. Each new one gets the cores left to share, so that many decoders
// together start about as many threads as there are cores (a sum of
// cores/k), not cores for each.
std::atomic<size_t> g_liveDecoders{0};

// The caller's own LiveDecoder must already exist, so that it is counted here. With 8 processors
// and decoders started one after another, the first gets 8 threads, the second 4, the third 2, and
// the ninth still 1. The share is taken once, at the start; running decoders keep theirs when
// others come or go.
int threadsFor(int most) {
    const size_t live = std::max<size_t>(g_liveDecoders.load(), 1);
    const size_t share = std::max<size_t>(usableProcessors() / live, 1);
    return int(std::min<size_t>(share, size_t(most)));
}

// Counts a decoder for as long as it lives.
struct LiveDecoder {
    LiveDecoder() { ++g_liveDecoders; }
    ~LiveDecoder() { --g_liveDecoders; }
    // A copy would lower the count when destroyed without ever having raised it, and the unsigned
    // counter could wrap below zero.
    LiveDecoder(const LiveDecoder &) = delete;
    LiveDecoder &operator=(const LiveDecoder &) = delete;
};

// --- HEVC over libde265 ---

// libde265 runs at most this many worker threads.
constexpr int kMostHevcThreads = 32;

// One libheif decoder instance. The live member raises the count as the struct is allocated,
// before hevcStart works out the thread share.
struct HevcDecoder {
    LiveDecoder live;
    de265_decoder_context *context = nullptr;
    bool pushed = false;  // some coded data was handed over
};

const char *hevcName() { return "libde265 HEVC decoder, on the cores it shares"; }
// Both HEVC tables use this pair, so libde265 may be initialised twice; it counts the calls, and
// each needs its matching de265_free.
void hevcInit() { de265_init(); }
void hevcDeinit() { de265_free(); }
int hevcSupports(heif_compression_format format) {
    return format == heif_compression_HEVC ? kPriority : 0;
}
int hevcUnfilteredSupports(heif_compression_format format) {
    return format == heif_compression_HEVC ? kNamedOnly : 0;
}

// Shared start of the two HEVC tables, which differ here only in `filters`. On failure nothing
// stays allocated and *decoder is left untouched.
heif_error hevcStart(void **decoder, bool filters) {
    auto *hevc = new (std::nothrow) HevcDecoder;
    if (!hevc) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    hevc->context = de265_new_decoder();
    if (!hevc->context) {
        delete hevc;
        return decoderError("libde265 could not start");
    }
    // Without worker threads a picture is decoded on the caller's thread
    // alone; with them its rows, deblocking and sample-adaptive offset are
    // spread over the cores.
    de265_start_worker_threads(hevc->context, threadsFor(kMostHevcThreads));
    // Set before any unit is pushed, so that the whole picture is decoded the same way.
    if (!filters) {
        de265_set_parameter_bool(hevc->context, DE265_DECODER_PARAM_DISABLE_DEBLOCKING, 1);
        de265_set_parameter_bool(hevc->context, DE265_DECODER_PARAM_DISABLE_SAO, 1);
    }
    *decoder = hevc;
    return kOk;
}

heif_error hevcNew(void **decoder) { return hevcStart(decoder, true); }
heif_error hevcNewUnfiltered(void **decoder) { return hevcStart(decoder, false); }

void hevcFree(void *decoder) {
    auto *hevc = static_cast<HevcDecoder *>(decoder);
    if (!hevc) return;
    // The context ends its worker threads first; only then does deleting the struct lower the live
    // count, so a new decoder does not claim cores still in use.
    de265_free_decoder(hevc->context);
    delete hevc;
}

// libheif hands over NAL units, each after its length in four bytes.
heif_error hevcPush(void *decoder, const void *data, size_t size) {
    auto *hevc = static_cast<HevcDecoder *>(decoder);
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t at = 0;
    while (at < size) {
        // At least one byte is left here, but a length needs four.
        if (size - at < 4)
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "cut NAL length"};
        // The length is big-endian: the bytes 00 00 01 02 give 258.
        const uint32_t length = uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
                                uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
        at += 4;
        // Compared with what is left rather than as at + length, which could overflow; at never
        // exceeds size, so the subtraction cannot wrap. The second test is there because libde265
        // takes the length as an int.
        if (length > size - at || length > uint32_t(INT32_MAX))
            return {heif_error_Decoder_plugin_error, heif_suberror_End_of_data, "cut NAL unit"};
        // Empty units are skipped and do not count as pushed, so data made only of zero lengths
        // ends in kNoData when decoded.
        if (length > 0) {
            if (de265_push_NAL(hevc->context, bytes + at, int(length), 0, nullptr) != DE265_OK)
                return decoderError("libde265 refused a NAL unit");
            hevc->pushed = true;
        }
        // Moves to the next length field. A unit of 5 bytes at the start of the data takes at from
        // 4 to 9.
        at += length;
    }
    return kOk;
}

// Copies a libde265 picture into a new libheif image. The picture stays the decoder's, and *out is
// set only on success.
heif_error hevcImage(const de265_image *decoded, heif_image **out) {
    const de265_chroma chroma = de265_get_chroma_format(decoded);
    const bool mono = chroma == de265_chroma_mono;
    const int bits = de265_get_bits_per_pixel(decoded, 0);
    heif_image *image = nullptr;
    // The cast of the chroma format relies on both libraries numbering monochrome, 4:2:0, 4:2:2
    // and 4:4:4 alike, from 0 to 3.
    heif_error error = heif_image_create(
        de265_get_image_width(decoded, 0), de265_get_image_height(decoded, 0),
        mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, heif_chroma(chroma), &image);
    if (error.code != heif_error_Ok) return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3) && error.code == heif_error_Ok; ++c) {
        // HEVC lets luma and chroma differ in depth; such a picture is refused, since every plane
        // here is added with the luma depth.
        if (de265_get_bits_per_pixel(decoded, c) != bits) {
            error = {heif_error_Unsupported_feature, heif_suberror_Unsupported_color_conversion,
                     "planes of different depths"};
            break;
        }
        int stride = 0;
        const uint8_t *rows = de265_get_image_plane(decoded, c, &stride);
        // Sizes are asked for per channel, so the chroma planes come already subsampled and need
        // no rounding here.
        error = addPlane(image, channels[c], de265_get_image_width(decoded, c),
                         de265_get_image_height(decoded, c), bits, rows, stride);
    }
    // Until it is handed out the image belongs to this function, so a failed plane must release it
    // along with the planes already added.
    if (error.code != heif_error_Ok) {
        heif_image_release(image);
        return error;
    }
    setColours(image, de265_get_image_colour_primaries(decoded),
               de265_get_image_transfer_characteristics(decoded),
               de265_get_image_matrix_coefficients(decoded),
               de265_get_image_full_range_flag(decoded) != 0);
    *out = image;
    return kOk;
}

// Decodes every unit handed over and keeps the last picture they make.
heif_error hevcDecode(void *decoder, heif_image **out) {
    auto *hevc = static_cast<HevcDecoder *>(decoder);
    *out = nullptr;
    // Checked before the flush, so that a decoder without data never reaches libde265.
    if (!hevc->pushed) return kNoData;
    // Tells libde265 that no more input follows; otherwise it could go on waiting for data and
    // hold the picture back.
    de265_flush_data(hevc->context);
    heif_error error = kOk;
    int more = 0;
    do {
        more = 0;
        // A decoding error only ends the loop: a picture converted earlier is still returned, and
        // without one the last line reports the failure.
        if (de265_decode(hevc->context, &more) != DE265_OK) break;
        // A decoding step need not yield a picture; the loop goes on as long as `more` is set.
        if (const de265_image *decoded = de265_get_next_picture(hevc->context)) {
            heif_image *image = nullptr;
            error = hevcImage(decoded, &image);
            // Released whether or not the conversion worked, as hevcImage has copied the samples
            // by then.
            de265_release_next_picture(hevc->context);
            if (error.code != heif_error_Ok) break;
            // A later picture replaces the earlier one, which has to be released or it would leak.
            if (*out) heif_image_release(*out);
            *out = image;
        }
    } while (more);
    // Unlike a decoding error, a failed conversion also discards the picture kept so far, so the
    // caller never gets an image together with an error.
    if (error.code != heif_error_Ok) {
        if (*out) heif_image_release(*out);
        *out = nullptr;
        return error;
    }
    return *out ? kOk : decoderError("libde265 made no picture");
}

// A request for strict decoding is accepted and changes nothing.
void hevcStrict(void *, int) {}

// Version 3 of the plugin interface is the one that includes id_name, by which a load can ask for
// a decoder. The table needs static storage, because libheif is given its address.
const heif_decoder_plugin kHevc = {
    .plugin_api_version = 3,
    .get_plugin_name = hevcName,
    .init_plugin = hevcInit,
    .deinit_plugin = hevcDeinit,
    .does_support_format = hevcSupports,
    .new_decoder = hevcNew,
    .free_decoder = hevcFree,
    .push_data = hevcPush,
    .decode_image = hevcDecode,
    .set_strict_decoding = hevcStrict,
    .id_name = "extimage-libde265",
};

// Differs from kHevc only in its priority, its start function and its id.
const heif_decoder_plugin kHevcUnfiltered = {
    .plugin_api_version = 3,
    .get_plugin_name = hevcName,
    .init_plugin = hevcInit,
    .deinit_plugin = hevcDeinit,
    .does_support_format = hevcUnfilteredSupports,
    .new_decoder = hevcNewUnfiltered,
    .free_decoder = hevcFree,
    .push_data = hevcPush,
    .decode_image = hevcDecode,
    .set_strict_decoding = hevcStrict,
    .id_name = kUnfilteredDecoders,
};

// --- AV1 over dav1d ---

struct Av1Decoder {
    // Counted from allocation on, before av1Start asks for its share of threads.
    LiveDecoder live;
    Dav1dContext *context = nullptr;
    std::vector<uint8_t> coded;  // what libheif handed over, handed to dav1d whole
};

const char *av1Name() { return "dav1d AV1 decoder for still pictures"; }
// dav1d needs no set-up or clean-up for the whole process, so this fills both slots.
void av1Nothing() {}
int av1Supports(heif_compression_format format) {
    return format == heif_compression_AV1 ? kPriority : 0;
}
int av1UnfilteredSupports(heif_compression_format format) {
    return format == heif_compression_AV1 ? kNamedOnly : 0;
}

heif_error av1Start(void **decoder, bool filters) {
    auto *av1 = new (std::nothrow) Av1Decoder;
    if (!av1) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    Dav1dSettings settings;
    // Defaults come first, since the lines below change only some of the fields dav1d_open reads.
    dav1d_default_settings(&settings);
    // threadsFor gives at least 1; a 0 would make dav1d choose the number itself and ignore the
    // other decoders.
    settings.n_threads = threadsFor(DAV1D_MAX_THREADS);
    // One picture: the pipeline over several frames would only split its
    // decoding into two passes.
    settings.max_frame_delay = 1;
    // The limit is in pixels, width times height; dav1d refuses larger frames.
    settings.frame_size_limit = unsigned(Limits::maxPixels);
    // For a picture coded in several spatial layers, only the highest is put out, not each in
    // turn.
    settings.all_layers = 0;
    // Damaged data is reported through libheif's error, not on the
    // program's standard error.
    settings.logger.callback = nullptr;
    if (!filters) {
        // Film grain is added after decoding and is not an in-loop filter, so it needs a switch of
        // its own below.
        settings.inloop_filters = DAV1D_INLOOPFILTER_NONE;
        settings.apply_grain = 0;
    }
    if (dav1d_open(&av1->context, &settings) != 0) {
        delete av1;
        return decoderError("dav1d could not start");
    }
    *decoder = av1;
    return kOk;
}

heif_error av1New(void **decoder) { return av1Start(decoder, true); }
heif_error av1NewUnfiltered(void **decoder) { return av1Start(decoder, false); }

void av1Free(void *decoder) {
    auto *av1 = static_cast<Av1Decoder *>(decoder);
    if (!av1) return;
    // Closed before the struct goes, as the struct holds the context pointer; the live count falls
    // once dav1d's threads have ended.
    dav1d_close(&av1->context);
    delete av1;
}

// Only gathers bytes, in the order they are pushed. Nothing is checked here, so damaged data shows
// up in av1Decode.
heif_error av1Push(void *decoder, const void *data, size_t size) {
    auto *av1 = static_cast<Av1Decoder *>(decoder);
    const auto *bytes = static_cast<const uint8_t *>(data);
    if (size > 0) av1->coded.insert(av1->coded.end(), bytes, bytes + size);
    return kOk;
}

// dav1d's planes as a picture of libheif's.
heif_error av1Image(const Dav1dPicture &picture, heif_image **out) {
    // The starting values describe 4:2:0, so that case changes nothing below.
    heif_chroma chroma = heif_chroma_420;
    bool across = true, down = true;  // chroma subsampled across, down
    switch (picture.p.layout) {
        case DAV1D_PIXEL_LAYOUT_I420:
            break;
        case DAV1D_PIXEL_LAYOUT_I422:
            chroma = heif_chroma_422, down = false;
            break;
        case DAV1D_PIXEL_LAYOUT_I444:
            chroma = heif_chroma_444, across = down = false;
            break;
        case DAV1D_PIXEL_LAYOUT_I400:
            // The subsampling flags stay set, which does not matter: the chroma loop is skipped
            // for a monochrome picture.
            chroma = heif_chroma_monochrome;
            break;
        default:
            return decoderError("an unknown chroma layout");
    }
    const bool mono = chroma == heif_chroma_monochrome;
    const int width = picture.p.w, height = picture.p.h;
    heif_image *image = nullptr;
    heif_error error = heif_image_create(
        width, height, mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &image);
    if (error.code != heif_error_Ok) return error;
    error = addPlane(image, heif_channel_Y, width, height, picture.p.bpc,
                     static_cast<const uint8_t *>(picture.data[0]), picture.stride[0]);
    // Odd sizes round up, so that the last column and row keep their chroma: a 4:2:0 picture of
    // 4031 x 3023 has chroma planes of 2016 x 1512. With 4:2:2 only the width is halved.
    const int chromaWidth = across ? (width + 1) / 2 : width;
    const int chromaHeight = down ? (height + 1) / 2 : height;
    // Both chroma planes use stride[1]; dav1d keeps one stride for luma and one for the two of
    // them.
    for (int c = 1; c < 3 && !mono && error.code == heif_error_Ok; ++c)
        error = addPlane(image, c == 1 ? heif_channel_Cb : heif_channel_Cr, chromaWidth,
                         chromaHeight, picture.p.bpc, static_cast<const uint8_t *>(picture.data[c]),
                         picture.stride[1]);
    if (error.code != heif_error_Ok) {
        heif_image_release(image);
        return error;
    }
    if (const Dav1dSequenceHeader *sequence = picture.seq_hdr)
        setColours(image, sequence->pri, sequence->trc, sequence->mtrx, sequence->color_range != 0);
    *out = image;
    return kOk;
}

heif_error av1Decode(void *decoder, heif_image **out) {
    auto *av1 = static_cast<Av1Decoder *>(decoder);
    *out = nullptr;
    // Empty data never reaches dav1d: it allocates for it, then drops it.
    if (av1->coded.empty()) return kNoData;
    Dav1dData data{};
    // The buffer is allocated by dav1d and counted by reference, so dav1d can hold on to it after
    // the send call.
    uint8_t *copy = dav1d_data_create(&data, av1->coded.size());
    if (!copy) return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, ""};
    std::memcpy(copy, av1->coded.data(), av1->coded.size());
    // Emptied once copied: a second decode without a new push returns kNoData instead of decoding
    // the same bytes again.
    av1->coded = {};

    Dav1dPicture picture{};
    heif_error error = kOk;
    bool drained = false;
    for (;;) {
        // dav1d may take only part of the data and lowers data.sz by that much; the rest is
        // offered again on the next pass.
        if (data.sz > 0) {
            const int sent = dav1d_send_data(av1->context, &data);
            // EAGAIN means that dav1d wants a picture fetched before it takes more, so the data is
            // kept and the loop goes on.
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN)) {
                error = decoderError("dav1d refused the coded data");
                break;
            }
        }
        const int got = dav1d_get_picture(av1->context, &picture);
        // The first picture ends the loop, even if coded bytes are left, whereas hevcDecode keeps
        // the last.
        if (got == 0) break;
        // Once every byte is in, dav1d is asked once more for what it holds.
        if (got != DAV1D_ERR(EAGAIN) || (data.sz == 0 && drained)) {
            error = decoderError("dav1d made no picture");
            break;
        }
        // If all bytes go in on the first pass and no picture comes, this is set and a second pass
        // asks again; another EAGAIN then becomes the error above.
        if (data.sz == 0) drained = true;
    }
    // Drops what dav1d has not taken, after a failure as well as after an early picture.
    if (data.ref) dav1d_data_unref(&data);
    if (error.code != heif_error_Ok) return error;
    error = av1Image(picture, out);
    // av1Image has copied the planes, so the picture is given back whether or not that worked.
    dav1d_picture_unref(&picture);
    return error;
}

void av1Strict(void *, int) {}

const heif_decoder_plugin kAv1 = {
    .plugin_api_version = 3,
    .get_plugin_name = av1Name,
    .init_plugin = av1Nothing,
    .deinit_plugin = av1Nothing,
    .does_support_format = av1Supports,
    .new_decoder = av1New,
    .free_decoder = av1Free,
    .push_data = av1Push,
    .decode_image = av1Decode,
    .set_strict_decoding = av1Strict,
    .id_name = "extimage-dav1d",
};

// Shares its id with kHevcUnfiltered. One name therefore serves both codings, as each table
// reports 0 for the other's format.
const heif_decoder_plugin kAv1Unfiltered = {
    .plugin_api_version = 3,
    .get_plugin_name = av1Name,
    .init_plugin = av1Nothing,
    .deinit_plugin = av1Nothing,
    .does_support_format = av1UnfilteredSupports,
    .new_decoder = av1NewUnfiltered,
    .free_decoder = av1Free,
    .push_data = av1Push,
    .decode_image = av1Decode,
    .set_strict_decoding = av1Strict,
    .id_name = kUnfilteredDecoders,
};

}  // namespace

void useOwnDecoders() {
    // Callers that arrive during the first registration wait for it to finish, so none goes on to
    // decode with only some of the tables registered.
    static std::once_flag once;
    std::call_once(once, [] {
        // The order does not decide which decoder is taken; the priorities and ids do.
        for (const heif_decoder_plugin *plugin : {&kHevc, &kAv1, &kHevcUnfiltered, &kAv1Unfiltered})
            heif_register_decoder_plugin(plugin);
    });
}

}  // namespace tk::heif
