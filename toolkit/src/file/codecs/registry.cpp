#include <array>
#include <iterator>
#include <mutex>

#include "file/codecs/bmp_codec.h"
#include "file/codecs/bmp_header.h"
#include "file/codecs/codec.h"
#include "file/codecs/codec_module.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/gif_codec.h"
#include "file/codecs/signatures.h"
#include "file/codecs/webp_codec.h"
#include "toolkit.h"

namespace tk {

extern const Codec kJpegCodec;
extern const Codec kPngCodec;

namespace {

constexpr const char *kJpegEndings[] = {"jpg", "jpeg", "jpe", "jfif", nullptr};
constexpr const char *kPngEndings[] = {"png", nullptr};
constexpr const char *kGifEndings[] = {"gif", nullptr};
constexpr const char *kBmpEndings[] = {"bmp", "dib", nullptr};
constexpr const char *kTiffEndings[] = {"tif", "tiff", nullptr};
constexpr const char *kWebpEndings[] = {"webp", nullptr};
constexpr const char *kHeifEndings[] = {"heic", "heif", "hif", "avif", nullptr};

// The one table of formats, tried in this order when sniffing; every format
// has a distinct signature.
//
// JPEG, PNG, GIF and WebP are linked into the toolkit: their libraries
// (libjpeg-turbo, libspng with zlib, giflib, libwebp) are small and stand
// alone, and mapping all of them costs a program 0.34 ms at start-up
// (`hyperfine -N --warmup 20 --runs 300` of a program printing a line,
// 1.069 ms, and the same linking the seven libraries, 1.409 ms), less than
// opening one module at the first picture. TIFF stays a module: libtiff
// brings zstd, lzma, JBIG, libdeflate and LERC (with the C++ runtime)
// behind it, another 0.39 ms (1.800 ms with libtiff as well), as much again
// as all the others, for a format most programs never meet. HEIF stays a
// module: libheif and its HEVC and AV1 decoders are the heaviest of all.
constexpr Format kFormats[] = {
    {.code = TK_FMT_JPEG,
     .name = "JPEG",
     .endings = kJpegEndings,
     .codes = kJpegCodes,
     .sniff = startsLikeJpeg,
     .writes = true,
     .codec = &kJpegCodec},
    {.code = TK_FMT_PNG,
     .name = "PNG",
     .endings = kPngEndings,
     .codes = kPngCodes,
     .sniff = startsLikePng,
     .writes = true,
     .codec = &kPngCodec},
    {.code = TK_FMT_GIF,
     .name = "GIF",
     .endings = kGifEndings,
     .codes = kGifCodes,
     .sniff = startsLikeGif,
     .writes = true,
     .writesFrames = true,
     .codec = &kGifCodec},
    {.code = TK_FMT_BMP,
     .name = "BMP",
     .endings = kBmpEndings,
     .codes = kBmpCodes,
     .sniff = bmp::startsLikeBmp,
     .writes = true,
     .codec = &kBmpCodec},
    {.code = TK_FMT_TIFF,
     .name = "TIFF",
     .endings = kTiffEndings,
     .codes = kTiffCodes,
     .sniff = startsLikeTiff,
     .writes = true,
     .writesFrames = true,
     .module = "extimage_codec_tiff.so"},
    {.code = TK_FMT_WEBP,
     .name = "WebP",
     .endings = kWebpEndings,
     .codes = kWebpCodes,
     .sniff = startsLikeWebp,
     .writes = true,
     .writesFrames = true,
     .codec = &kWebpCodec},
    {.code = TK_FMT_HEIF,
     .name = "HEIF",
     .endings = kHeifEndings,
     .codes = kHeifCodes,
     .sniff = startsLikeHeif,
     .writes = false,
     .module = "extimage_codec_heif.so"},
};
constexpr size_t kFormatCount = std::size(kFormats);

consteval bool everyFormatIsWhole() {
    for (const Format &format : kFormats) {
        if (format.codes.empty() || format.codes.front().code != format.code) return false;
        if (!format.endings || !format.endings[0]) return false;
    }
    return true;
}
static_assert(everyFormatIsWhole(), "each format names its code first and has endings");

// What the public header tells of each format, taken from the table.
constexpr std::array<TkFormatFacts, kFormatCount> kFacts = [] {
    std::array<TkFormatFacts, kFormatCount> facts{};
    for (size_t i = 0; i < kFormatCount; ++i)
        facts[i] = {kFormats[i].code, kFormats[i].name, kFormats[i].endings, kFormats[i].writes,
                    kFormats[i].writesFrames};
    return facts;
}();

// A codec module, opened on the first use of its format and once for the
// process.
struct OpenedModule {
    std::once_flag once;
    const Codec *codec = nullptr;  // null when the module cannot be opened
};
OpenedModule openedModules[kFormatCount];

// What a format whose module cannot be opened does: every operation says so.
int missingReadInfo(Source &, const DecodeRequest &, ImageInfo *) { return TK_ERR_NO_CODEC; }
int missingLoad(Source &, const DecodeRequest &, BitmapSink &, ImageInfo *) {
    return TK_ERR_NO_CODEC;
}
int missingSave(const EncodeSource &, int32_t, int32_t, int32_t, std::vector<uint8_t> &) {
    return TK_ERR_NO_CODEC;
}
const Codec kMissingCodec = {
    .format = 0,
    .readDepths = {},
    .writeDepths = {},
    .readInfo = missingReadInfo,
    .load = missingLoad,
    .save = missingSave,
};

const Codec *codecOf(size_t index) {
    const Format &format = kFormats[index];
    if (format.codec) return format.codec;
    OpenedModule &opened = openedModules[index];
    std::call_once(opened.once,
                   [&] { opened.codec = openCodecModule(format.module, format.code); });
    return opened.codec ? opened.codec : &kMissingCodec;
}

size_t indexOfCode(int32_t code) {
    for (size_t i = 0; i < kFormatCount; ++i)
        if (kFormats[i].findCode(code)) return i;
    return kFormatCount;
}

}  // namespace

const Codec *findCodec(ByteSpan bytes) {
    for (size_t i = 0; i < kFormatCount; ++i)
        if (kFormats[i].sniff(bytes)) return codecOf(i);
    return nullptr;
}

int32_t formatOfBytes(ByteSpan bytes) {
    for (const Format &format : kFormats)
        if (format.sniff(bytes)) return format.code;
    return 0;
}

const Codec *codecForFormat(int32_t code) {
    const size_t index = indexOfCode(code);
    return index < kFormatCount ? codecOf(index) : nullptr;
}

const Format *formatForCode(int32_t code) {
    const size_t index = indexOfCode(code);
    return index < kFormatCount ? &kFormats[index] : nullptr;
}

std::span<const Format> formatTable() { return kFormats; }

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
    const tk::Format *found = tk::formatForCode(format);
    return found ? found->name : "unknown";
}

const TkFormatFacts *tk_formats(size_t *count) {
    if (count) *count = tk::kFormatCount;
    return tk::kFacts.data();
}
