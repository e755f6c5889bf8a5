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

// Codes that write JPEG files, each with its own chroma subsampling; the
// toolkit header lists them.
struct JpegFamilyCode {
    int32_t code;
    ChromaSubsampling chroma;
};
constexpr ChromaSubsampling k444{1, 1}, k422{2, 1}, k420{2, 2}, k411{4, 1};
const JpegFamilyCode kJpegFamily[] = {
    {TK_FMT_JPEG, k420}, {5, k444},  {11, k422}, {21, k444}, {22, k422}, {23, k420},
    {24, k411},          {83, k420}, {96, k444}, {97, k422}, {98, k420}, {101, k411},
};

const JpegFamilyCode *jpegFamilyCode(int32_t code) {
    for (const JpegFamilyCode &entry : kJpegFamily)
        if (entry.code == code) return &entry;
    return nullptr;
}

}  // namespace

const Codec *findCodec(ByteSpan bytes) {
    for (const Codec *codec : kCodecs)
        if (codec->sniff(bytes)) return codec;
    return nullptr;
}

const Codec *codecForFormat(int32_t format) {
    if (jpegFamilyCode(format)) return &kJpegCodec;
    for (const Codec *codec : kCodecs)
        if (codec->format == format) return codec;
    return nullptr;
}

ChromaSubsampling jpegSubsampling(int32_t formatCode) {
    const JpegFamilyCode *entry = jpegFamilyCode(formatCode);
    return entry ? entry->chroma : k420;
}

const Codec *const *allCodecs(size_t *count) {
    *count = sizeof(kCodecs) / sizeof(kCodecs[0]);
    return kCodecs;
}

}  // namespace tk
