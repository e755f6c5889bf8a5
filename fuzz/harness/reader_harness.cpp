#include "reader_harness.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/frame_sink.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "toolkit.h"

namespace fuzzharness {

namespace {

// Frame lists of the fuzzer's inputs are kept to 64 MiB of pixels: a frame
// list is held to its own limits, not to the load budget, and a file of a
// few bytes may claim a list of 1 GiB, which would pass the fuzzer's memory
// limit and take seconds. The public frame-list road at its own limits is
// the frame_list target's.
constexpr uint64_t kFuzzFrameListBytes = uint64_t(1) << 26;

// How one input asks to be decoded, taken from its last three bytes as a
// caller's options: the size a reducing decoder may stop at (the sheet's and
// the thumbnail's road), the colour order, the depth of the memory load and
// whether the picture is wanted as shown (its colours through its profile).
// The bytes themselves are decoded whole: readers ignore what follows the end
// of a picture, so the seeds decode as the files they are.
struct FuzzOptions {
    tk::DecodeRequest request;
    int32_t loadDepth = 24;
};

FuzzOptions optionsFrom(const uint8_t *data, size_t size) {
    FuzzOptions options;
    options.request.countFrames = true;
    if (size < 3) return options;
    const uint8_t width = data[size - 3], height = data[size - 2], word = data[size - 1];
    // The low bit of the word asks for the reduced size, so that about half
    // the inputs take the full-size road; a side of 0 follows the other.
    if (word & 0x1) {
        options.request.reduceToWidth = width;
        options.request.reduceToHeight = height;
    }
    constexpr int32_t kOrders[] = {TK_ORDER_RGB, TK_ORDER_BGR, TK_ORDER_GRAY, TK_ORDER_BGR};
    options.request.order = kOrders[(word >> 1) & 0x3];
    constexpr int32_t kDepths[] = {0, 1, 4, 8, 16, 24, 32, 24};
    options.loadDepth = kDepths[(word >> 3) & 0x7];
    options.request.asShown = (word & 0x40) != 0;
    return options;
}

// A reduced decode never holds more pixels than the full picture, nor fewer
// than were asked for (a reducing decoder stops at a size that covers both
// sides), unless the full picture has fewer.
bool reducedWithinRequest(const tk::DecodeRequest &request, const tk::ImageInfo &full,
                          const struct_TK_Bitmap &decoded) {
    const uint64_t fullPixels = uint64_t(full.width) * uint64_t(full.height);
    const uint64_t pixels = uint64_t(decoded.Width) * uint64_t(decoded.Height);
    if (pixels > fullPixels) return false;
    if (request.reduceToWidth <= 0 || request.reduceToHeight <= 0) return true;
    const uint64_t asked = uint64_t(request.reduceToWidth) * uint64_t(request.reduceToHeight);
    return pixels >= std::min(asked, fullPixels);
}

}  // namespace

void runReader(int32_t format, const uint8_t *data, size_t size) {
    tk::ByteSpan bytes{data, size};
    const tk::Codec *codec = format ? tk::codecForFormat(format) : tk::findCodec(bytes);
    if (!codec) return;

    tk::MemorySource source(bytes);
    const FuzzOptions options = optionsFrom(data, size);
    const tk::DecodeRequest &request = options.request;
    tk::ImageInfo info;
    // A codec reads only the depths its registry record lists.
    const bool described = codec->readInfo(source, request, &info) == TK_SUCCESS;
    if (described && !codec->readDepths.has(info.bitsPerPixel)) std::abort();
    // Every picture is loaded whatever its header claims: the load budget
    // refuses one it cannot hold before allocating, at the cost of reading
    // the header.

    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    tk::BitmapSink sink(&bitmap);
    tk::ImageInfo loaded;
    if (codec->load(source, request, sink, &loaded) == TK_SUCCESS) {
        if (!codec->readDepths.has(bitmap.BitsPerPixel)) std::abort();
        if (described && !reducedWithinRequest(request, info, bitmap)) std::abort();
    }
    toolkit().freeBitmap(&bitmap);

    // Every frame, within a smaller frame-list limit: the frames go with the
    // sink.
    if (codec->loadFrames) {
        tk::FrameSink frames(TK_ORDER_BGR, kFuzzFrameListBytes);
        tk::ImageInfo frameInfo;
        codec->loadFrames(source, frames, &frameInfo);
    }

    if (codec->readIccProfile) {
        std::vector<uint8_t> profile;
        codec->readIccProfile(source, &profile);
    }

    // The whole road a caller takes: sniffing, loading, bringing the colours
    // into sRGB and converting.
    if (size <= size_t(INT32_MAX)) {
        struct_load_options loadOptions;
        toolkit().defaultLoadOptions(&loadOptions, sizeof(loadOptions));
        if (request.asShown) loadOptions.Flags |= TK_LOAD_AS_SHOWN;
        toolkit().loadMemory(data, &bitmap, sizeof(bitmap), options.loadDepth, request.order,
                             int32_t(size), &loadOptions, nullptr);
        toolkit().freeBitmap(&bitmap);
    }
    if (tk::liveCount() != 0) std::abort();  // every bitmap made here is freed
}

}  // namespace fuzzharness

// The codec modules are opened before fuzzing starts, so that the fuzzer
// counts their code among the code it watches from the first input on.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    for (const int32_t format :
         {TK_FMT_JPEG, TK_FMT_PNG, TK_FMT_GIF, TK_FMT_TIFF, TK_FMT_WEBP, TK_FMT_HEIF})
        tk::codecForFormat(format);
    return 0;
}
