#include <iterator>
#include <mutex>

#include "file/codecs/bmp_codec.h"
#include "file/codecs/bmp_header.h"
#include "file/codecs/codec.h"
#include "file/codecs/codec_module.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/signatures.h"

namespace tk {

namespace {

// A format of the registry. Its code and first bytes are known without its
// codec. A codec that needs a library of its own lives in a plug-in module,
// opened on the first use of the format and once for the process, so that a
// program maps only the codec libraries of the formats it meets.
struct Format {
    std::span<const FormatCode> codes;  // the first is the code reads report
    bool (*sniff)(ByteSpan bytes);
    const Codec *builtIn;  // a codec linked into the toolkit, else null
    const char *module;    // else the plug-in module that holds the codec
};

// Tried in this order when sniffing; every format has a distinct signature.
constexpr Format kFormats[] = {
    {kJpegCodes, startsLikeJpeg, nullptr, "extimage_codec_jpeg"},
    {kPngCodes, startsLikePng, nullptr, "extimage_codec_png"},
    {kGifCodes, startsLikeGif, nullptr, "extimage_codec_gif"},
    {kBmpCodes, bmp::startsLikeBmp, &kBmpCodec, nullptr},
    {kTiffCodes, startsLikeTiff, nullptr, "extimage_codec_tiff"},
    {kWebpCodes, startsLikeWebp, nullptr, "extimage_codec_webp"},
    {kHeifCodes, startsLikeHeif, nullptr, "extimage_codec_heif"},
};
constexpr size_t kFormatCount = std::size(kFormats);

struct OpenedModule {
    std::once_flag once;
    const Codec *codec = nullptr;  // null when the module cannot be opened
};
OpenedModule openedModules[kFormatCount];

// What a format whose module cannot be opened does: every operation says so.
bool sniffNothing(ByteSpan) { return false; }
int missingReadInfo(Source &, const DecodeRequest &, ImageInfo *) { return TK_ERR_NO_CODEC; }
int missingLoad(Source &, const DecodeRequest &, BitmapSink &, ImageInfo *) {
    return TK_ERR_NO_CODEC;
}
int missingSave(const EncodeSource &, int32_t, int32_t, int32_t, std::vector<uint8_t> &) {
    return TK_ERR_NO_CODEC;
}
const Codec kMissingCodec = {
    0, "", {}, {}, {}, sniffNothing, missingReadInfo, missingLoad, missingSave,
};

const Codec *codecOf(size_t index) {
    const Format &format = kFormats[index];
    if (format.builtIn) return format.builtIn;
    OpenedModule &opened = openedModules[index];
    std::call_once(opened.once, [&] {
        opened.codec = openCodecModule(format.module, format.codes.front().code);
    });
    return opened.codec ? opened.codec : &kMissingCodec;
}

}  // namespace

const Codec *findCodec(ByteSpan bytes) {
    for (size_t i = 0; i < kFormatCount; ++i)
        if (kFormats[i].sniff(bytes)) return codecOf(i);
    return nullptr;
}

int32_t formatOfBytes(ByteSpan bytes) {
    for (const Format &format : kFormats)
        if (format.sniff(bytes)) return format.codes.front().code;
    return 0;
}

const Codec *codecForFormat(int32_t code) {
    for (size_t i = 0; i < kFormatCount; ++i)
        for (const FormatCode &entry : kFormats[i].codes)
            if (entry.code == code) return codecOf(i);
    return nullptr;
}

ChromaSubsampling jpegSubsampling(int32_t formatCode) {
    for (const FormatCode &entry : kJpegCodes)
        if (entry.code == formatCode) return entry.chroma;
    return kChroma420;
}

const Codec *const *allCodecs(size_t *count) {
    static const Codec *all[kFormatCount];
    static std::once_flag opened;
    std::call_once(opened, [] {
        for (size_t i = 0; i < kFormatCount; ++i) all[i] = codecOf(i);
    });
    *count = kFormatCount;
    return all;
}

}  // namespace tk

const char *tk_format_name(int32_t format) {
    const tk::Codec *codec = tk::codecForFormat(format);
    return codec ? codec->name : "unknown";
}
