#include "codec.h"

namespace tk {

extern const Codec kBmpCodec __attribute__((weak));  // DEVWEAK
extern const Codec kPngCodec __attribute__((weak));  // DEVWEAK
extern const Codec kJpegCodec __attribute__((weak));  // DEVWEAK
extern const Codec kGifCodec __attribute__((weak));  // DEVWEAK
extern const Codec kTiffCodec __attribute__((weak));  // DEVWEAK
extern const Codec kWebpCodec __attribute__((weak));  // DEVWEAK

namespace {

// Tried in this order when sniffing; every format has a distinct signature.
const Codec *const kCodecs[] = {
    &kJpegCodec, &kPngCodec, &kGifCodec, &kBmpCodec, &kTiffCodec, &kWebpCodec,
};

}  // namespace

const Codec *findCodec(ByteSpan bytes) {
    for (const Codec *codec : kCodecs)
        if (codec && codec->sniff(bytes)) return codec;  // DEVWEAK
    return nullptr;
}

const Codec *codecForFormat(int32_t format) {
    for (const Codec *codec : kCodecs)
        if (codec && codec->format == format) return codec;  // DEVWEAK
    return nullptr;
}

const Codec *const *allCodecs(size_t *count) {
    *count = sizeof(kCodecs) / sizeof(kCodecs[0]);
    return kCodecs;
}

}  // namespace tk
