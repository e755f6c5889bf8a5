#include "reader_harness.h"

#include <cstdlib>

#include "file/codecs/codec.h"
#include "file/codecs/frame_sink.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "toolkit.h"

namespace fuzzharness {

namespace {

// Frame lists of the fuzzer's inputs are kept to 64 MiB of pixels, so that
// one input never takes long.
constexpr uint64_t kFuzzFrameListBytes = uint64_t(1) << 26;

bool costlyToLoad(const tk::Codec *codec, tk::ByteSpan bytes) {
    tk::ImageInfo info;
    tk::MemorySource source(bytes);
    if (!codec || codec->readInfo(source, {}, &info) != TK_SUCCESS) return false;
    const uint64_t pixels = uint64_t(info.width) * uint64_t(info.height);
    return pixels > (uint64_t(1) << 22) && pixels <= (uint64_t(1) << 28);
}

}  // namespace

void runReader(int32_t format, const uint8_t *data, size_t size) {
    tk::ByteSpan bytes{data, size};
    const tk::Codec *codec = format ? tk::codecForFormat(format) : tk::findCodec(bytes);
    if (!codec) return;

    tk::MemorySource source(bytes);
    tk::DecodeRequest request;
    request.countFrames = true;
    tk::ImageInfo info;
    // A codec reads only the depths its registry record lists.
    if (codec->readInfo(source, request, &info) == TK_SUCCESS &&
        !codec->readDepths.has(info.bitsPerPixel))
        std::abort();
    // The memory load below reads the bytes as whatever format they sniff as,
    // so that reader's cost counts too.
    if (costlyToLoad(codec, bytes) || costlyToLoad(tk::findCodec(bytes), bytes)) return;

    struct_TK_Bitmap bitmap;
    toolkit().initBitmapHandle(&bitmap, sizeof(bitmap), 1, 1, 1);
    tk::BitmapSink sink(&bitmap);
    tk::ImageInfo loaded;
    if (codec->load(source, request, sink, &loaded) == TK_SUCCESS &&
        !codec->readDepths.has(bitmap.BitsPerPixel))
        std::abort();
    toolkit().freeBitmap(&bitmap);

    // Every frame, within a smaller frame-list limit: the frames go with the
    // sink.
    if (codec->loadFrames) {
        tk::FrameSink frames(TK_ORDER_BGR, kFuzzFrameListBytes);
        tk::ImageInfo described;
        codec->loadFrames(source, frames, &described);
    }

    // The whole road a caller takes: sniffing, loading and converting.
    if (size <= size_t(INT32_MAX)) {
        toolkit().loadMemory(data, &bitmap, sizeof(bitmap), 24, TK_ORDER_BGR, int32_t(size),
                             nullptr, nullptr);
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
