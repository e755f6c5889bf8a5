// WebP reader over libwebp: lossy, lossless, with or without alpha, and the
// first frame of an animation.
//
// Pictures without alpha load as 24-bit colour, pictures with alpha as
// 32-bit with straight (not premultiplied) alpha, in the colour order the
// caller asks for. An animation's first frame is placed on its canvas, which
// starts fully transparent; the canvas background colour of the file is
// reported, not painted, since showing it is the playback's business.
//
// Pixels are decoded straight into the bitmap's rows by the incremental
// decoder, so a file that ends early keeps the rows decoded before its end.
//
// A still wanted smaller is scaled by libwebp while it decodes, straight to
// the size asked for; a lossless one has its colours weighted by alpha
// there. libwebp scales a lossy picture's colours apart from its alpha, so
// that the colours of clear pixels would tint their neighbours: a lossy
// picture with alpha is reduced by boxes with its colours weighted by alpha
// instead (row_box_reduction.h), its rows as libwebp decodes them.
#include "file/codecs/webp_codec.h"

#include <sys/mman.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/exif_payload.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/icc_payload.h"
#include "file/codecs/row_box_reduction.h"
#include "file/codecs/signatures.h"
#include "file/codecs/webp_frames.h"
#include "file/codecs/webp_writer.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "picture_limits.h"

namespace tk {

// libwebp's tables, caches and state, apart from what grows with the
// picture.
constexpr uint64_t kFixedWorkingMemory = uint64_t(1) << 20;

namespace webp {

int readRiff(Source &source, std::vector<uint8_t> *bytes) {
    bytes->clear();
    const ByteSpan header = source.prefix(12);
    if (header.size < 8) {
        bytes->assign(header.data, header.data + header.size);
        return source.error();
    }
    const uint64_t length = uint64_t(header.data[4]) | uint64_t(header.data[5]) << 8 |
                            uint64_t(header.data[6]) << 16 | uint64_t(header.data[7]) << 24;
    const uint64_t total = length + 8;
    // Read in growing steps, so that a length the data does not have takes
    // no more memory than the data; a file larger than a load's whole
    // memory budget is refused.
    size_t held = 0;
    while (held < total) {
        const size_t step =
            size_t(std::min<uint64_t>(total - held, std::max<size_t>(held, 1 << 16)));
        if (held + step > Limits::loadMemoryBudget) {
            bytes->clear();
            return TK_ERR_NO_MEMORY;
        }
        bytes->resize(held + step);
        const size_t got = source.readAt(held, bytes->data() + held, step);
        held += got;
        if (got < step) break;
    }
    bytes->resize(held);
    return source.error();
}

// A lossless frame is decoded whole into four bytes a pixel before any row
// comes out, since any pixel may copy an earlier one; so is the alpha of a
// lossy frame whose alpha is itself compressed, beside an alpha plane of one
// byte a pixel. A lossy frame otherwise needs a few rows of macroblocks.
uint64_t frameWorkingMemory(ByteSpan bitstream, int32_t width, int32_t height) {
    const uint64_t across = uint64_t(std::max(width, 0)), down = uint64_t(std::max(height, 0));
    WebPBitstreamFeatures frame;
    const bool known = WebPGetFeatures(bitstream.data, bitstream.size, &frame) == VP8_STATUS_OK;
    const bool lossless = !known || frame.format != 1;
    const bool alpha = !known || frame.has_alpha;
    uint64_t bytes = kFixedWorkingMemory + across * 256;
    if (lossless)
        bytes += across * down * 4;
    else if (alpha)
        bytes += across * down * 5;
    return bytes;
}

}  // namespace webp

namespace {

struct DemuxerDeleter {
    void operator()(WebPDemuxer *demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerHandle = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

struct DecoderDeleter {
    void operator()(WebPIDecoder *decoder) const { WebPIDelete(decoder); }
};
using DecoderHandle = std::unique_ptr<WebPIDecoder, DecoderDeleter>;

struct IteratorGuard {
    WebPIterator iterator{};
    ~IteratorGuard() { WebPDemuxReleaseIterator(&iterator); }
};

int statusOf(VP8StatusCode code) {
    switch (code) {
        case VP8_STATUS_OK:
            return TK_SUCCESS;
        case VP8_STATUS_NOT_ENOUGH_DATA:
        case VP8_STATUS_SUSPENDED:
            return TK_ERR_INCOMPLETE;
        case VP8_STATUS_OUT_OF_MEMORY:
            return TK_ERR_NO_MEMORY;
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return TK_ERR_FILE_FORMAT;
        default:
            return TK_ERR_FILE_CORRUPT;
    }
}

// What the container tells about the picture, and where the bitstream of
// the first frame lies.
struct WebpLayout {
    int32_t width = 0;
    int32_t height = 0;
    bool alpha = false;
    bool animated = false;
    int bitstreamFormat = 0;  // 0 mixed or unknown, 1 lossy, 2 lossless
    int32_t frameCount = 1;
    bool backgroundDeclared = false;
    uint32_t backgroundBgra = 0;  // the file's [blue, green, red, alpha] bytes, little-endian
    // The first frame's bitstream and its place on the canvas.
    const uint8_t *frameData = nullptr;
    size_t frameSize = 0;
    int32_t frameLeft = 0;
    int32_t frameTop = 0;
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;
    bool frameComplete = true;

    int32_t bitsPerPixel() const { return alpha ? 32 : 24; }
};

int readAnimation(ByteSpan bytes, bool countFrames, WebpLayout *layout) {
    WebPData data{bytes.data, bytes.size};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    DemuxerHandle demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer || state < WEBP_DEMUX_PARSED_HEADER)
        return state == WEBP_DEMUX_PARSING_HEADER ? TK_ERR_INCOMPLETE : TK_ERR_FILE_CORRUPT;

    const uint32_t canvasWidth = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
    const uint32_t canvasHeight = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
    if (canvasWidth == 0 || canvasHeight == 0 || canvasWidth > INT32_MAX ||
        canvasHeight > INT32_MAX)
        return TK_ERR_FILE_CORRUPT;
    layout->width = int32_t(canvasWidth);
    layout->height = int32_t(canvasHeight);
    layout->backgroundDeclared = true;
    layout->backgroundBgra = WebPDemuxGetI(demuxer.get(), WEBP_FF_BACKGROUND_COLOR);
    if (countFrames) {
        // Counted up to the most frames a frame list holds, as for the
        // other formats.
        const uint32_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
        layout->frameCount = int32_t(std::min(frames, PictureLimits::maxFrameListFrames));
        if (layout->frameCount < 1) layout->frameCount = 1;
    }

    IteratorGuard first;
    if (!WebPDemuxGetFrame(demuxer.get(), 1, &first.iterator))
        return state == WEBP_DEMUX_DONE ? TK_ERR_FILE_CORRUPT : TK_ERR_INCOMPLETE;
    const WebPIterator &frame = first.iterator;
    if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
        int64_t(frame.x_offset) + frame.width > layout->width ||
        int64_t(frame.y_offset) + frame.height > layout->height)
        return TK_ERR_FILE_CORRUPT;
    // The fragment points into the caller's bytes, which outlive the demuxer.
    layout->frameData = frame.fragment.bytes;
    layout->frameSize = frame.fragment.size;
    layout->frameLeft = frame.x_offset;
    layout->frameTop = frame.y_offset;
    layout->frameWidth = frame.width;
    layout->frameHeight = frame.height;
    layout->frameComplete = frame.complete != 0;
    const bool coversCanvas = frame.x_offset == 0 && frame.y_offset == 0 &&
                              frame.width == layout->width && frame.height == layout->height;
    // Canvas left uncovered by the first frame stays transparent.
    if (!coversCanvas || frame.has_alpha) layout->alpha = true;
    return TK_SUCCESS;
}

int readLayout(ByteSpan bytes, bool countFrames, WebpLayout *layout) {
    WebPBitstreamFeatures features;
    if (int status = statusOf(WebPGetFeatures(bytes.data, bytes.size, &features));
        status != TK_SUCCESS)
        return status;
    if (features.width <= 0 || features.height <= 0) return TK_ERR_FILE_CORRUPT;
    layout->width = features.width;
    layout->height = features.height;
    layout->alpha = features.has_alpha != 0;
    layout->animated = features.has_animation != 0;
    layout->bitstreamFormat = features.format;
    if (layout->animated) return readAnimation(bytes, countFrames, layout);
    layout->frameData = bytes.data;
    layout->frameSize = bytes.size;
    layout->frameWidth = layout->width;
    layout->frameHeight = layout->height;
    return TK_SUCCESS;
}

void describe(const WebpLayout &layout, int32_t order, ImageInfo *info) {
    info->format = TK_FMT_WEBP;
    info->width = layout.width;
    info->height = layout.height;
    info->bitsPerPixel = layout.bitsPerPixel();
    info->order = order;
    info->frameCount = layout.frameCount;
    info->flags = layout.alpha ? uint32_t(TK_INFO_ALPHA) : 0u;
    if (layout.backgroundDeclared) {
        info->flags |= TK_INFO_BACKGROUND;
        const uint32_t bgra = layout.backgroundBgra;
        info->background = RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }
    switch (layout.bitstreamFormat) {
        case 1:
            info->compression = "lossy";
            break;
        case 2:
            info->compression = "lossless";
            break;
        default:
            info->compression = "mixed";
    }
}

// A still picture asked for at a smaller size is scaled by libwebp while it
// decodes, straight to that size.
bool reducedSize(const WebpLayout &layout, const DecodeRequest &request, int32_t *width,
                 int32_t *height) {
    if (layout.animated || (request.reduceToWidth <= 0 && request.reduceToHeight <= 0))
        return false;
    int64_t w = request.reduceToWidth, h = request.reduceToHeight;
    if (w <= 0) w = std::max<int64_t>(1, (h * layout.width + layout.height / 2) / layout.height);
    if (h <= 0) h = std::max<int64_t>(1, (w * layout.height + layout.width / 2) / layout.width);
    if (w >= layout.width || h >= layout.height) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

int loadReduced(const WebpLayout &layout, WEBP_CSP_MODE mode, int32_t bitsPerPixel, int32_t order,
                int32_t width, int32_t height, BitmapSink &sink) {
    if (int status = sink.allocate(width, height, bitsPerPixel, order); status != TK_SUCCESS)
        return status;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return TK_FAILURE;
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
    config.output.colorspace = mode;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = sink.pixels();
    config.output.u.RGBA.stride = int(sink.stride());
    config.output.u.RGBA.size = sink.stride() * size_t(height);
    DecoderHandle decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) return TK_ERR_NO_MEMORY;
    int status = statusOf(WebPIUpdate(decoder.get(), layout.frameData, layout.frameSize));
    if (status == TK_SUCCESS && !layout.frameComplete) status = TK_ERR_INCOMPLETE;
    return status;
}

// The rows of a whole picture that libwebp writes into, in memory mapped
// for them alone: a row is given back to the system once it has been
// reduced, so only the rows libwebp has decoded and the reduction not yet
// taken are resident at a time. The pages not yet written take no memory.
class PassingRows {
public:
    explicit PassingRows(size_t bytes) : bytes_(bytes) {
        void *memory =
            mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = memory == MAP_FAILED ? nullptr : static_cast<uint8_t *>(memory);
    }
    PassingRows(const PassingRows &) = delete;
    PassingRows &operator=(const PassingRows &) = delete;
    ~PassingRows() {
        if (base_) munmap(base_, bytes_);
    }
    uint8_t *base() const { return base_; }

    // Gives back the whole pages before byte `end`, not given back yet.
    void passedUpTo(size_t end) {
        static const size_t page = size_t(sysconf(_SC_PAGESIZE));
        const size_t last = end / page * page;
        if (last <= released_) return;
        madvise(base_ + released_, last - released_, MADV_DONTNEED);
        released_ = last;
    }

private:
    size_t bytes_;
    uint8_t *base_ = nullptr;
    size_t released_ = 0;
};

// The data fed to libwebp's incremental decoder at a time: each step's rows
// are reduced before the next is decoded.
constexpr size_t kFeedBytes = size_t(64) << 10;

// A lossy still with alpha, wanted much smaller: decoded row by row into a
// picture of its whole size, whose rows are reduced by boxes of `factor`
// into the sink, with their colours weighted by alpha, as libwebp finishes
// them, and given back then. The whole picture is counted as working
// memory, though only its rows in flight are ever resident.
int loadWeighted(const WebpLayout &layout, WEBP_CSP_MODE mode, int32_t order, int32_t factor,
                 uint64_t libraryMemory, BitmapSink &sink) {
    const int32_t outWidth = reducedSide(layout.width, factor);
    const int32_t outHeight = reducedSide(layout.height, factor);
    const size_t stride = size_t(layout.width) * 4;
    const uint64_t wholeBytes = uint64_t(stride) * uint64_t(layout.height);
    int status = sink.checkPicture(outWidth, outHeight, 32);
    if (status == TK_SUCCESS)
        status = sink.setWorkingMemory(libraryMemory + wholeBytes +
                                       RowBoxReduction::workingBytes(layout.width, 4, factor));
    if (status == TK_SUCCESS) status = sink.allocate(outWidth, outHeight, 32, order);
    if (status != TK_SUCCESS) return status;
    PassingRows rows{size_t(wholeBytes)};
    if (!rows.base()) return TK_ERR_NO_MEMORY;
    DecoderHandle decoder(WebPINewRGB(mode, rows.base(), size_t(wholeBytes), int(stride)));
    if (!decoder) return TK_ERR_NO_MEMORY;
    RowBoxReduction reduction(sink, layout.width, layout.height, 4, false, factor, true);
    int32_t reduced = 0;  // rows taken by the reduction
    VP8StatusCode code = VP8_STATUS_SUSPENDED;
    for (size_t fed = 0; code == VP8_STATUS_SUSPENDED && fed < layout.frameSize;) {
        fed = std::min(layout.frameSize, fed + kFeedBytes);
        code = WebPIUpdate(decoder.get(), layout.frameData, fed);
        int lastRow = 0;
        if (!WebPIDecGetRGB(decoder.get(), &lastRow, nullptr, nullptr, nullptr)) lastRow = 0;
        for (; reduced < std::min(lastRow, layout.height); ++reduced)
            reduction.addRow(reduced, rows.base() + size_t(reduced) * stride);
        rows.passedUpTo(size_t(reduced) * stride);
    }
    status = statusOf(code);
    if (status == TK_SUCCESS && !layout.frameComplete) status = TK_ERR_INCOMPLETE;
    if (status != TK_SUCCESS && status != TK_ERR_INCOMPLETE) return status;
    // Rows a file that ends early leaves undecoded stay clear.
    for (; reduced < layout.height; ++reduced)
        reduction.addRow(reduced, rows.base() + size_t(reduced) * stride);
    return status;
}

uint64_t workingMemory(const WebpLayout &layout) {
    return webp::frameWorkingMemory(ByteSpan{layout.frameData, layout.frameSize}, layout.frameWidth,
                                    layout.frameHeight);
}

int32_t outputOrder(const DecodeRequest &request) {
    return request.order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR;
}

// Files are told by the first bytes the registry knows them by.
constexpr auto sniff = &startsLikeWebp;

bool sniffSource(Source &source) { return sniff(source.prefix(12)); }

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    std::vector<uint8_t> file;
    if (int status = webp::readRiff(source, &file); status != TK_SUCCESS) return status;
    return webp::readInfoOfBytes(webp::spanOf(file), request, info);
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    std::vector<uint8_t> file;
    if (int status = webp::readRiff(source, &file); status != TK_SUCCESS) return status;
    const ByteSpan bytes = webp::spanOf(file);
    WebpLayout layout;
    if (int status = readLayout(bytes, request.countFrames, &layout); status != TK_SUCCESS)
        return status;
    const int32_t order = outputOrder(request);
    describe(layout, order, info);

    // The picture and libwebp's memory are checked before either exists.
    const int32_t bitsPerPixel = layout.bitsPerPixel();
    WEBP_CSP_MODE mode;
    if (bitsPerPixel == 32)
        mode = order == TK_ORDER_RGB ? MODE_RGBA : MODE_BGRA;
    else
        mode = order == TK_ORDER_RGB ? MODE_RGB : MODE_BGR;
    int32_t width = layout.width, height = layout.height;
    const bool reduced = reducedSize(layout, request, &width, &height);
    const int32_t factor = boxReductionFactor(layout.width, layout.height, request);
    if (reduced && factor > 1 && layout.alpha && layout.bitstreamFormat == 1)
        return loadWeighted(layout, mode, order, factor, workingMemory(layout), sink);
    if (int status = sink.checkPicture(width, height, bitsPerPixel); status != TK_SUCCESS)
        return status;
    if (int status = sink.setWorkingMemory(workingMemory(layout)); status != TK_SUCCESS)
        return status;
    if (reduced) return loadReduced(layout, mode, bitsPerPixel, order, width, height, sink);

    if (int status = sink.allocate(layout.width, layout.height, bitsPerPixel, order);
        status != TK_SUCCESS)
        return status;
    const size_t pixelBytes = size_t(bitsPerPixel / 8);
    const size_t stride = sink.stride();
    uint8_t *origin = sink.row(layout.frameTop) + size_t(layout.frameLeft) * pixelBytes;
    const size_t span =
        stride * size_t(layout.frameHeight - 1) + size_t(layout.frameWidth) * pixelBytes;

    DecoderHandle decoder(WebPINewRGB(mode, origin, span, int(stride)));
    if (!decoder) return TK_ERR_NO_MEMORY;
    int status = statusOf(WebPIUpdate(decoder.get(), layout.frameData, layout.frameSize));
    if (status == TK_SUCCESS && !layout.frameComplete) status = TK_ERR_INCOMPLETE;
    return status;
}

// The EXIF chunk, as the demuxer finds it; some writers begin it with the
// Exif header and others with the TIFF header.
int readExif(Source &source, std::vector<uint8_t> *exif) {
    if (!exif) return TK_ERR_INVALID_PARAM;
    exif->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    std::vector<uint8_t> file;
    if (int status = webp::readRiff(source, &file); status != TK_SUCCESS) return status;
    WebPData data{file.data(), file.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    DemuxerHandle demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer) return TK_SUCCESS;
    WebPChunkIterator chunk{};
    if (WebPDemuxGetChunk(demuxer.get(), "EXIF", 1, &chunk)) {
        const uint8_t *tiff = chunk.chunk.bytes;
        size_t size = chunk.chunk.size;
        if (startsWithExifHeader(tiff, size)) {
            tiff += kExifHeaderSize;
            size -= kExifHeaderSize;
        }
        takeExifBlock(tiff, size, ExifFit::Whole, exif);
    }
    WebPDemuxReleaseChunkIterator(&chunk);
    return TK_SUCCESS;
}

// Takes the ICCP chunk from the file's bytes, or a part of them from the
// start; false when the demuxer cannot tell yet whether there is one.
bool takeProfileChunk(const std::vector<uint8_t> &bytes, bool whole,
                      std::vector<uint8_t> *profile) {
    WebPData data{bytes.data(), bytes.size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    DemuxerHandle demuxer(WebPDemuxPartial(&data, &state));
    if (!demuxer) return whole || state == WEBP_DEMUX_PARSE_ERROR;
    if (!(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG)) return true;
    WebPChunkIterator chunk{};
    const bool found = WebPDemuxGetChunk(demuxer.get(), "ICCP", 1, &chunk) != 0;
    if (found) takeIccProfile(chunk.chunk.bytes, chunk.chunk.size, profile);
    WebPDemuxReleaseChunkIterator(&chunk);
    return found || whole;
}

// The ICCP chunk, as the demuxer finds it. It comes right after the
// extended header, so the first bytes of the file mostly hold it; only a
// profile larger than they are has the whole file read.
int readIccProfile(Source &source, std::vector<uint8_t> *profile) {
    if (!profile) return TK_ERR_INVALID_PARAM;
    profile->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    constexpr size_t kFirstBytes = size_t(64) << 10;
    std::vector<uint8_t> first(kFirstBytes);
    first.resize(source.readAt(0, first.data(), first.size()));
    if (source.error() != TK_SUCCESS) return source.error();
    if (takeProfileChunk(first, first.size() < kFirstBytes, profile)) return TK_SUCCESS;
    std::vector<uint8_t> file;
    if (int status = webp::readRiff(source, &file); status != TK_SUCCESS) return status;
    takeProfileChunk(file, true, profile);
    return TK_SUCCESS;
}

}  // namespace

int webp::readInfoOfBytes(ByteSpan bytes, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniff(bytes)) return TK_ERR_FILE_FORMAT;
    WebpLayout layout;
    if (int status = readLayout(bytes, request.countFrames, &layout); status != TK_SUCCESS)
        return status;
    describe(layout, outputOrder(request), info);
    return TK_SUCCESS;
}

const Codec kWebpCodec = {
    .format = TK_FMT_WEBP,
    .readDepths = {24, 32},
    .writeDepths = {24, 32},
    .readInfo = readInfo,
    .load = load,
    .save = webp::save,
    .readExif = readExif,
    .readIccProfile = readIccProfile,
    .loadFrames = webp::loadFrames,
    .saveFrames = webp::saveFrames,
};

}  // namespace tk
