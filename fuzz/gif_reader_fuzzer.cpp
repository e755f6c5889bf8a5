// The GIF reader on arbitrary bytes, through the shared reader harness.
#include <cstddef>
#include <cstdint>

#include "codec.h"
#include "reader_harness.h"
#include "toolkit_records.h"

namespace {

// True for pictures of more than 2^22 pixels within the limits: decoding
// and converting one takes up to seconds under the sanitizers and reaches no
// code that a smaller picture does not. Their information read still runs,
// and pictures over the limits, which are refused at once, run whole. The
// harness also loads the bytes as whatever format they sniff as, so that
// reader is asked too.
bool costlyToLoad(const tk::Codec *codec, const uint8_t *data, size_t size) {
    tk::ImageInfo info;
    if (!codec || codec->readInfo(tk::ByteSpan{data, size}, {}, &info) != TK_SUCCESS) return false;
    const uint64_t pixels = uint64_t(info.width) * uint64_t(info.height);
    return pixels > (uint64_t(1) << 22) && pixels <= (uint64_t(1) << 28);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (costlyToLoad(tk::codecForFormat(TK_FMT_GIF), data, size) ||
        costlyToLoad(tk::findCodec(tk::ByteSpan{data, size}), data, size))
        return 0;
    fuzzharness::runReader(TK_FMT_GIF, data, size);
    return 0;
}
