#include "file/codecs/codec.h"

namespace tk {

extern const Codec kBmpCodec;
extern const Codec kPngCodec;
extern const Codec kJpegCodec;
extern const Codec kGifCodec;
extern const Codec kTiffCodec;
extern const Codec kWebpCodec;

namespace {

// Tried in this order when sniffing; every format has a distinct signature.
const Codec *const kCodecs[] = {
    &kJpegCodec, &kPngCodec, &kGifCodec, &kBmpCodec, &kTiffCodec, &kWebpCodec,
};

}  // namespace

const Codec *findCodec(ByteSpan bytes) {
    for (const Codec *codec : kCodecs)
        if (codec->sniff(bytes)) return codec;
    return nullptr;
}

const Codec *codecForFormat(int32_t code) {
    for (const Codec *codec : kCodecs)
        if (codec->findCode(code)) return codec;
    return nullptr;
}

const Codec *const *allCodecs(size_t *count) {
    *count = sizeof(kCodecs) / sizeof(kCodecs[0]);
    return kCodecs;
}

}  // namespace tk

const char *tk_format_name(int32_t format) {
    const tk::Codec *codec = tk::codecForFormat(format);
    return codec ? codec->name : "unknown";
}
