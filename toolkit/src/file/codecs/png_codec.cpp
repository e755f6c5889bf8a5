// The PNG reader, over libspng: every colour type and bit depth, interlaced
// or not, with transparency, background colour and pixel density.
//
// Rows are decoded one at a time straight into the sink's memory and put into
// the toolkit's layout there (png_layout.h), so a file that ends early keeps
// every row decoded before the end, and no copy of the picture is made at
// any depth. Interlaced files fill each row over several passes; their rows
// are put into layout once the passes are over.
//
// Every chunk's checksum is checked: a critical chunk (header, palette,
// image data, end) that fails it makes the file damaged, an ancillary one is
// skipped. The chunks after the image data are read up to the end chunk for
// that reason.
#include <spng.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "file/codecs/codec.h"
#include "file/codecs/exif_payload.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/icc_payload.h"
#include "file/codecs/png_layout.h"
#include "file/codecs/png_writer.h"
#include "file/codecs/row_box_reduction.h"
#include "file/codecs/signatures.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"

namespace tk {

extern const Codec kPngCodec;

namespace {

// libspng keeps ancillary chunks (text, profiles, Exif) in memory while it
// reads; a file may not make it keep more than this.
constexpr size_t kMaxChunkBytes = size_t(16) << 20;
constexpr size_t kMaxChunkCache = size_t(64) << 20;
// libspng's inflate state and read buffers, apart from its rows.
constexpr uint64_t kFixedWorkingMemory = uint64_t(256) << 10;

struct ContextDeleter {
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

int statusFrom(int code) {
    switch (code) {
        case SPNG_OK:
        case SPNG_EOI:
            return TK_SUCCESS;
        case SPNG_IO_EOF:
        case SPNG_EOF:
            return TK_ERR_INCOMPLETE;
        case SPNG_IO_ERROR:
            return TK_ERR_FILE_READ;
        case SPNG_EMEM:
        case SPNG_EOVERFLOW:
        case SPNG_EUSER_WIDTH:
        case SPNG_EUSER_HEIGHT:
        case SPNG_ECHUNK_LIMITS:
            return TK_ERR_NO_MEMORY;
        case SPNG_ECHUNK_UNKNOWN_CRITICAL:
            return TK_ERR_FILE_FORMAT;  // an extension of PNG the toolkit does not read
        default:
            return TK_ERR_FILE_CORRUPT;
    }
}

// What the chunks before the image data say.
struct PngHeader {
    spng_ihdr ihdr{};
    spng_plte palette{};
    bool hasPalette = false;
    spng_trns transparency{};
    bool hasTransparency = false;
    spng_bkgd background{};
    bool hasBackground = false;
    spng_phys density{};
    bool hasDensity = false;
};

// A chunk the file may leave out: absence is no error.
int optionalChunk(int code, bool *present) {
    *present = code == SPNG_OK;
    return code == SPNG_ECHUNKAVAIL ? SPNG_OK : code;
}

// The file's bytes reach libspng as a stream read from the source as
// libspng asks for them: libspng then inflates the image data piece by piece
// as it arrives instead of waiting for whole chunks, so a file cut inside a
// long chunk still yields the rows before the cut.
struct SourceStream {
    Source *source = nullptr;
    uint64_t offset = 0;
};

int readStream(spng_ctx *, void *user, void *dest, size_t length) {
    auto *stream = static_cast<SourceStream *>(user);
    const size_t got = stream->source->readAt(stream->offset, dest, length);
    stream->offset += got;
    if (got == length) return 0;
    return stream->source->error() == TK_SUCCESS ? SPNG_IO_EOF : SPNG_IO_ERROR;
}

// A decoding context together with the stream it reads; neither moves while
// libspng holds the stream's address.
class PngDecoder {
public:
    PngDecoder() = default;
    PngDecoder(const PngDecoder &) = delete;
    PngDecoder &operator=(const PngDecoder &) = delete;

    // `limitSize` makes libspng refuse pictures over the toolkit's side limit
    // while it reads the header, before anything of their size exists.
    int open(Source &source, bool limitSize) {
        context_.reset(spng_ctx_new(0));
        if (!context_) return TK_ERR_NO_MEMORY;
        spng_set_chunk_limits(context_.get(), kMaxChunkBytes, kMaxChunkCache);
        spng_set_crc_action(context_.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
        if (limitSize) spng_set_image_limits(context_.get(), Limits::maxSide, Limits::maxSide);
        stream_ = SourceStream{&source, 0};
        return statusFrom(spng_set_png_stream(context_.get(), readStream, &stream_));
    }
    spng_ctx *context() const { return context_.get(); }

private:
    SourceStream stream_;
    Context context_;
};

int readHeader(spng_ctx *context, PngHeader *header) {
    int code = spng_get_ihdr(context, &header->ihdr);
    if (code == SPNG_OK)
        code = optionalChunk(spng_get_plte(context, &header->palette), &header->hasPalette);
    if (code == SPNG_OK)
        code =
            optionalChunk(spng_get_trns(context, &header->transparency), &header->hasTransparency);
    if (code == SPNG_OK)
        code = optionalChunk(spng_get_bkgd(context, &header->background), &header->hasBackground);
    if (code == SPNG_OK)
        code = optionalChunk(spng_get_phys(context, &header->density), &header->hasDensity);
    if (code != SPNG_OK) return statusFrom(code);
    if (header->ihdr.color_type == SPNG_COLOR_TYPE_INDEXED && !header->hasPalette)
        return TK_ERR_FILE_CORRUPT;
    return TK_SUCCESS;
}

// A palette's transparency chunk may give every entry full opacity; only one
// that makes some entry see-through turns the picture into one with alpha.
bool seeThrough(const PngHeader &header) {
    if (!header.hasTransparency) return false;
    if (header.ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) return true;
    const spng_trns &t = header.transparency;
    for (uint32_t i = 0; i < t.n_type3_entries && i < 256; ++i)
        if (t.type3_alpha[i] != 255) return true;
    return false;
}

// An 8-bit level from a sample of the file's bit depth.
uint8_t level8(uint32_t sample, uint8_t bitDepth) {
    if (bitDepth == 16) return uint8_t(sample >> 8);
    const uint32_t top = (1u << bitDepth) - 1;
    if (sample > top) sample = top;
    return uint8_t(sample * 255 / top);
}

bool backgroundColor(const PngHeader &header, COLORREF *color) {
    if (!header.hasBackground) return false;
    const spng_bkgd &b = header.background;
    const uint8_t depth = header.ihdr.bit_depth;
    switch (header.ihdr.color_type) {
        case SPNG_COLOR_TYPE_INDEXED: {
            if (b.plte_index >= header.palette.n_entries) return false;
            const spng_plte_entry &e = header.palette.entries[b.plte_index];
            *color = RGB(e.red, e.green, e.blue);
            return true;
        }
        case SPNG_COLOR_TYPE_GRAYSCALE:
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: {
            const uint8_t gray = level8(b.gray, depth);
            *color = RGB(gray, gray, gray);
            return true;
        }
        default:
            *color = RGB(level8(b.red, depth), level8(b.green, depth), level8(b.blue, depth));
            return true;
    }
}

// Dots per inch from pixels per metre; other units give only an aspect ratio.
int32_t dotsPerInch(uint32_t perMetre, uint8_t unit) {
    if (unit != 1) return 0;
    return int32_t((uint64_t(perMetre) * 254 + 5000) / 10000);
}

void describe(const PngHeader &header, const PngLayout &layout, ImageInfo *info) {
    *info = ImageInfo{};
    info->format = TK_FMT_PNG;
    info->width = int32_t(header.ihdr.width);
    info->height = int32_t(header.ihdr.height);
    info->bitsPerPixel = layout.bitsPerPixel;
    info->order = layout.order;
    info->frameCount = 1;
    info->compression = header.ihdr.interlace_method ? "deflate, interlaced" : "deflate";
    if (layout.alpha) info->flags |= TK_INFO_ALPHA;
    if (backgroundColor(header, &info->background)) info->flags |= TK_INFO_BACKGROUND;
    if (header.hasDensity) {
        info->xResolution = dotsPerInch(header.density.ppu_x, header.density.unit_specifier);
        info->yResolution = dotsPerInch(header.density.ppu_y, header.density.unit_specifier);
    }
}

// Opens the file and reads its header, layout and description.
int prepare(Source &source, const DecodeRequest &request, bool limitSize, PngDecoder *decoder,
            PngHeader *header, PngLayout *layout, ImageInfo *info) {
    int status = decoder->open(source, limitSize);
    if (status == TK_SUCCESS) status = readHeader(decoder->context(), header);
    if (status != TK_SUCCESS) return status;
    if (!choosePngLayout(header->ihdr.color_type, header->ihdr.bit_depth, seeThrough(*header),
                         request.order, layout))
        return TK_ERR_FILE_CORRUPT;
    describe(*header, *layout, info);
    return TK_SUCCESS;
}

int allocatePicture(const PngHeader &header, const PngLayout &layout, BitmapSink &sink) {
    const int32_t width = int32_t(header.ihdr.width), height = int32_t(header.ihdr.height);
    if (!layout.palette) return sink.allocate(width, height, layout.bitsPerPixel, layout.order);
    RGBQUAD colors[256];
    const uint32_t count = header.palette.n_entries <= 256 ? header.palette.n_entries : 256;
    for (uint32_t i = 0; i < count; ++i) {
        const spng_plte_entry &e = header.palette.entries[i];
        colors[i] = RGBQUAD{e.blue, e.green, e.red, 0};
    }
    return sink.allocate(width, height, layout.bitsPerPixel, layout.order, colors, count);
}

// Bytes of a decoded row in libspng's output format; 0 when libspng cannot
// tell.
size_t decodedRowBytes(spng_ctx *context, const PngHeader &header, const PngLayout &layout) {
    size_t imageBytes = 0;
    if (spng_decoded_image_size(context, layout.spngFormat, &imageBytes) != SPNG_OK) return 0;
    return imageBytes / header.ihdr.height;
}

// libspng's working memory: the file's current and previous scanline, the
// decoded row and the rows of its conversions, with its inflate state.
uint64_t workingMemory(const PngHeader &header, size_t rowBytes) {
    static const uint64_t kChannels[7] = {1, 0, 3, 1, 2, 0, 4};
    const spng_ihdr &ihdr = header.ihdr;
    const uint64_t scanline =
        (uint64_t(ihdr.width) * kChannels[ihdr.color_type % 7] * ihdr.bit_depth + 7) / 8 + 1;
    return kFixedWorkingMemory + 3 * scanline + 2 * uint64_t(rowBytes);
}

// Reads the chunks after the image data up to the end chunk, so that their
// checksums are checked. A file that ends before its end chunk keeps its
// picture: every row is there.
int readTrailingChunks(spng_ctx *context) {
    const int code = spng_decode_chunks(context);
    if (code == SPNG_ECHUNK_CRC) return TK_ERR_FILE_CORRUPT;
    return TK_SUCCESS;
}

// Decodes every row into the sink. Stops at the first error and returns its
// status; the rows decoded before it stay.
int decodeRows(spng_ctx *context, const PngHeader &header, const PngLayout &layout,
               BitmapSink &sink) {
    const uint32_t width = header.ihdr.width, height = header.ihdr.height;
    const size_t rowBytes = decodedRowBytes(context, header, layout);
    // libspng's rows must fit the sink's; both come from the same header, so
    // a mismatch would be a fault here, never a file's.
    if (rowBytes == 0 || rowBytes > sink.stride()) return TK_FAILURE;

    int code = spng_decode_image(context, nullptr, 0, layout.spngFormat,
                                 layout.decodeFlags | SPNG_DECODE_PROGRESSIVE);
    const bool interlaced = header.ihdr.interlace_method != SPNG_INTERLACE_NONE;
    while (code == SPNG_OK) {
        spng_row_info row{};
        code = spng_get_row_info(context, &row);
        if (code != SPNG_OK || row.row_num >= height) break;
        code = spng_decode_row(context, sink.row(int32_t(row.row_num)), rowBytes);
        // Rows of an interlaced file are complete only after the last pass.
        if ((code == SPNG_OK || code == SPNG_EOI) && !interlaced)
            fixPngRow(layout.fix, sink.row(int32_t(row.row_num)), width);
    }
    if (interlaced && layout.fix != PngRowFix::none)
        for (uint32_t y = 0; y < height; ++y) fixPngRow(layout.fix, sink.row(int32_t(y)), width);
    if (code == SPNG_EOI) return readTrailingChunks(context);
    return statusFrom(code == SPNG_OK ? SPNG_EINTERNAL : code);
}

// The layout a box reduction reads its rows in: the picture's own, except
// that palette indices come expanded to their colours (with alpha when the
// file makes some of them see-through, which the own layout already has)
// and gray of fewer than 8 bits comes as 8-bit levels, since neither
// indices nor packed levels can be averaged.
PngLayout reducingLayout(const PngHeader &header, const PngLayout &own, int32_t requestedOrder) {
    PngLayout layout = own;
    if (own.palette) {
        const bool bgr = requestedOrder != TK_ORDER_RGB;
        layout.spngFormat = SPNG_FMT_RGB8;
        layout.decodeFlags = 0;
        layout.bitsPerPixel = 24;
        layout.order = bgr ? TK_ORDER_BGR : TK_ORDER_RGB;
        layout.palette = false;
        layout.fix = bgr ? PngRowFix::swapRedBlue24 : PngRowFix::none;
    } else if (own.order == TK_ORDER_GRAY && !own.alpha && header.ihdr.bit_depth < 8) {
        layout.spngFormat = SPNG_FMT_G8;
        layout.bitsPerPixel = 8;
        layout.fix = PngRowFix::none;
    }
    return layout;
}

// The samples per pixel of a layout whose decoded rows a box reduction can
// average as they come (colour, gray, and either with alpha last, of 8 or
// 16 bits), else 0.
int32_t reducibleChannels(const PngLayout &layout) {
    if (layout.palette) return 0;
    switch (layout.fix) {
        case PngRowFix::none:
        case PngRowFix::swapRedBlue24:
        case PngRowFix::swapRedBlue32:
        case PngRowFix::swapRedBlue48:
        case PngRowFix::swapRedBlue64:
            break;
        default:
            return 0;
    }
    if (layout.alpha) return layout.bitsPerPixel == 32 || layout.bitsPerPixel == 64 ? 4 : 0;
    if (layout.bitsPerPixel == 24 || layout.bitsPerPixel == 48) return 3;
    if ((layout.bitsPerPixel == 8 || layout.bitsPerPixel == 16) && layout.order == TK_ORDER_GRAY)
        return 1;
    return 0;
}

bool wideSamples(const PngLayout &layout) {
    return layout.bitsPerPixel == 64 || layout.bitsPerPixel == 48 || layout.bitsPerPixel == 16;
}

// Decodes every row into a box reduction by `factor` that fills the sink,
// so only one full-width row is held at a time. Stops at the first error;
// the reduced rows made before it stay.
int decodeReducedRows(spng_ctx *context, const PngHeader &header, const PngLayout &layout,
                      int32_t factor, BitmapSink &sink) {
    const uint32_t width = header.ihdr.width, height = header.ihdr.height;
    const size_t rowBytes = decodedRowBytes(context, header, layout);
    const int32_t channels = reducibleChannels(layout);
    const size_t sampleBytes = wideSamples(layout) ? 2 : 1;
    if (rowBytes < size_t(width) * size_t(channels) * sampleBytes) return TK_FAILURE;
    std::vector<uint8_t> row(rowBytes);
    RowBoxReduction reduction(sink, int32_t(width), int32_t(height), channels, wideSamples(layout),
                              factor, layout.alpha);
    int code = spng_decode_image(context, nullptr, 0, layout.spngFormat,
                                 layout.decodeFlags | SPNG_DECODE_PROGRESSIVE);
    while (code == SPNG_OK) {
        spng_row_info info{};
        code = spng_get_row_info(context, &info);
        if (code != SPNG_OK || info.row_num >= height) break;
        code = spng_decode_row(context, row.data(), rowBytes);
        if (code != SPNG_OK && code != SPNG_EOI) break;
        fixPngRow(layout.fix, row.data(), width);
        reduction.addRow(int32_t(info.row_num), row.data());
    }
    if (code == SPNG_EOI) return readTrailingChunks(context);
    return statusFrom(code == SPNG_OK ? SPNG_EINTERNAL : code);
}

// A load wanted much smaller than the picture reduces its rows as they are
// decoded: the reduced picture and one row are all the memory it needs.
// `layout` is the reducing one: a palette picture is reduced in colour.
// Interlaced files deliver their rows in passes and are decoded whole.
int loadReduced(spng_ctx *context, const PngHeader &header, const PngLayout &layout, int32_t factor,
                BitmapSink &sink) {
    const int32_t width = int32_t(header.ihdr.width), height = int32_t(header.ihdr.height);
    if (int limits = checkDimensions(width, height, layout.bitsPerPixel); limits != TK_SUCCESS)
        return limits;
    const int32_t outWidth = reducedSide(width, factor), outHeight = reducedSide(height, factor);
    const size_t rowBytes = decodedRowBytes(context, header, layout);
    const uint64_t working =
        workingMemory(header, rowBytes) + rowBytes +
        RowBoxReduction::workingBytes(width, reducibleChannels(layout), factor);
    int status = sink.checkPicture(outWidth, outHeight, layout.bitsPerPixel);
    if (status == TK_SUCCESS) status = sink.setWorkingMemory(working);
    if (status == TK_SUCCESS)
        status = sink.allocate(outWidth, outHeight, layout.bitsPerPixel, layout.order);
    if (status != TK_SUCCESS) return status;
    return decodeReducedRows(context, header, layout, factor, sink);
}

// Files are told by the first bytes the registry knows them by.
constexpr auto sniff = &startsLikePng;

bool sniffSource(Source &source) { return sniff(source.prefix(8)); }

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    PngDecoder decoder;
    PngHeader header;
    PngLayout layout;
    return prepare(source, request, false, &decoder, &header, &layout, info);
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    PngDecoder decoder;
    PngHeader header;
    PngLayout layout;
    int status = prepare(source, request, true, &decoder, &header, &layout, info);
    if (status != TK_SUCCESS) return status;
    const int32_t factor = boxReductionFactor(info->width, info->height, request);
    if (factor > 1 && header.ihdr.interlace_method == SPNG_INTERLACE_NONE) {
        const PngLayout reducing = reducingLayout(header, layout, request.order);
        if (reducibleChannels(reducing))
            return loadReduced(decoder.context(), header, reducing, factor, sink);
    }
    // The header's size, and libspng's rows with it, are checked before
    // anything of the picture's size is allocated.
    if (status == TK_SUCCESS)
        status = sink.checkPicture(info->width, info->height, layout.bitsPerPixel);
    if (status == TK_SUCCESS) {
        const size_t rowBytes = decodedRowBytes(decoder.context(), header, layout);
        status = sink.setWorkingMemory(workingMemory(header, rowBytes));
    }
    if (status == TK_SUCCESS) status = allocatePicture(header, layout, sink);
    if (status != TK_SUCCESS) return status;
    return decodeRows(decoder.context(), header, layout, sink);
}

// The eXIf chunk before the image data, as libspng reads it. A file whose
// chunks break off before one holds none that can be read.
int readExif(Source &source, std::vector<uint8_t> *exif) {
    if (!exif) return TK_ERR_INVALID_PARAM;
    exif->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    PngDecoder decoder;
    if (int status = decoder.open(source, false); status != TK_SUCCESS) return status;
    spng_exif block{};
    const int code = spng_get_exif(decoder.context(), &block);
    if (code == SPNG_ECHUNKAVAIL) return TK_SUCCESS;
    if (code != SPNG_OK) return statusFrom(code);
    takeExifBlock(reinterpret_cast<const uint8_t *>(block.data), block.length, ExifFit::Whole,
                  exif);
    return TK_SUCCESS;
}

// The iCCP chunk before the image data, inflated by libspng (within its
// chunk limits).
int readIccProfile(Source &source, std::vector<uint8_t> *profile) {
    if (!profile) return TK_ERR_INVALID_PARAM;
    profile->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    PngDecoder decoder;
    if (int status = decoder.open(source, false); status != TK_SUCCESS) return status;
    spng_iccp chunk{};
    const int code = spng_get_iccp(decoder.context(), &chunk);
    if (code == SPNG_ECHUNKAVAIL) return TK_SUCCESS;
    if (code != SPNG_OK) return statusFrom(code);
    takeIccProfile(reinterpret_cast<const uint8_t *>(chunk.profile), chunk.profile_len, profile);
    return TK_SUCCESS;
}

}  // namespace

const Codec kPngCodec = {
    .format = TK_FMT_PNG,
    .readDepths = {1, 4, 8, 16, 24, 32, 48, 64},
    .writeDepths = {1, 2, 4, 8, 16, 24, 32, 48, 64},
    .readInfo = readInfo,
    .load = load,
    .save = png::save,
    .readExif = readExif,
    .readIccProfile = readIccProfile,
    .openRows = png::openRows,
};

}  // namespace tk
