// Decoding the pixels of a Windows bitmap file: uncompressed rows of every
// bit count, bit-field layouts, and the run-length codings of 4 and 8-bit
// pictures.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "file/codecs/bmp_codec.h"
#include "file/codecs/bmp_header.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/pixel_rows.h"

namespace tk::bmp {

namespace {

// The headers, the bit fields and the colour table lie within these first
// bytes of every file the header reader takes.
constexpr size_t kHeaderBytes = size_t(64) << 10;
// Uncompressed rows are read from the source this many bytes at a time (at
// least one row).
constexpr size_t kRowBand = size_t(1) << 20;

// Takes one channel out of a pixel word and scales it to 8 bits.
class Channel {
public:
    explicit Channel(uint32_t mask) {
        // An empty mask returns early because countr_zero(0) gives 32, and a 32-bit value must not
        // be shifted by 32. The fields then stay 0, which present() reports as a missing channel.
        if (mask == 0) return;
        // For mask 0x07E0 the shift is 5, the reduced mask 0x3F and the width 6 bits.
        shift_ = std::countr_zero(mask);
        mask_ = mask >> shift_;
        bits_ = 32 - std::countl_zero(mask_);
    }
    bool present() const { return mask_ != 0; }
    uint8_t operator()(uint32_t pixel) const {
        if (mask_ == 0) return 0;  // a channel the layout leaves out
        const uint32_t value = (pixel >> shift_) & mask_;
        // Wide channels keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (bits_ >= 8) return uint8_t(value >> (bits_ - 8));
        // Narrow channels are stretched so that full scale reaches 255: with 5 bits, 31 gives 255
        // and 16 gives 131, rounded down.
        return uint8_t(value * 255u / ((1u << bits_) - 1u));
    }

private:
    int shift_ = 0;
    uint32_t mask_ = 0;
    int bits_ = 0;
};

// Converts one file row at a time into the picture's layout. The constructor splits the masks
// once, so the pixel loops only shift and scale. The header is held by reference and must outlive
// the decoder.
struct RowDecoder {
    const Header &header;
    bool rgbOutput;  // 24/32-bit output in R, G, B order instead of B, G, R
    Channel red, green, blue, alpha;

    RowDecoder(const Header &h, bool rgb)
        : header(h),
          rgbOutput(rgb),
          red(h.masks.red),
          green(h.masks.green),
          blue(h.masks.blue),
          alpha(h.masks.alpha) {}

    // Tells whether the colour bytes already lie in the file as B, G, R. Alpha is left out of the
    // test, so decode32 has to look at it separately.
    bool standard32() const {
        return header.masks.red == 0x00FF0000u && header.masks.green == 0x0000FF00u &&
               header.masks.blue == 0x000000FFu;
    }

    // Writes three bytes only; the fourth byte and the step to the next pixel are the caller's
    // business.
    void put(uint8_t *out, uint8_t r, uint8_t g, uint8_t b) const {
        out[0] = rgbOutput ? r : b;
        out[1] = g;
        out[2] = rgbOutput ? b : r;
    }

    // One file row into one picture row.
    void decode(const uint8_t *in, uint8_t *out, size_t outBytes) const {
        const int32_t width = header.width;
        switch (header.bitCount) {
            case 1:
            case 4:
            case 8:
                // Palette indices are stored exactly as the picture holds them.
                std::memcpy(out, in, outBytes);
                break;
            case 24:
                if (!rgbOutput) {
                    // Copies the pixels without the file row's padding.
                    std::memcpy(out, in, size_t(width) * 3);
                    break;
                }
                for (int32_t x = 0; x < width; ++x, in += 3, out += 3)
                    put(out, in[2], in[1], in[0]);
                break;
            case 16:
                // Two bytes in become three out, since 16-bit files are decoded to 24-bit
                // pictures.
                for (int32_t x = 0; x < width; ++x, in += 2, out += 3) {
                    const uint32_t v = read16(in);
                    put(out, red(v), green(v), blue(v));
                }
                break;
            case 32:
                decode32(in, out);
                break;
        }
    }

    void decode32(const uint8_t *in, uint8_t *out) const {
        const int32_t width = header.width;
        // This decides between 3 and 4 output bytes per pixel. It has to agree with
        // decodedDepth(), which sized the sink's rows, or the loops below would write past a row.
        const bool withAlpha = alpha.present();
        if (standard32() && !rgbOutput) {
            // A whole-row copy is right only when alpha is the top byte; alpha bits anywhere else
            // go through the general loop below.
            if (withAlpha && header.masks.alpha == 0xFF000000u) {
                std::memcpy(out, in, size_t(width) * 4);
                return;
            }
            if (!withAlpha) {
                for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                }
                return;
            }
        }
        // The general path serves unusual masks and R, G, B output, taking each channel out of the
        // pixel word by its mask.
        const int step = withAlpha ? 4 : 3;
        for (int32_t x = 0; x < width; ++x, in += 4, out += step) {
            const uint32_t v = read32(in);
            put(out, red(v), green(v), blue(v));
            if (withAlpha) out[3] = alpha(v);
        }
    }
};

// Run-length coded rows: pairs (count, value) and escapes (0, 0) end of
// line, (0, 1) end of picture, (0, 2, dx, dy) move, (0, n) n literal pixels.
// Pixels that would fall outside the picture are dropped.
int decodeRunLength(const Header &header, const uint8_t *data, const uint8_t *end,
                    BitmapSink &sink) {
    const int32_t width = header.width, height = header.height;
    const int32_t bpp = header.bitCount;
    // x is the next column and fileRow counts rows from the bottom, as the coding does.
    // parseHeader refuses run-length pictures stored top first, so height - 1 - fileRow is the
    // picture row throughout.
    int32_t x = 0, fileRow = 0;
    const uint8_t *p = data;
    // x stops at width, so a run that is too long loses its tail instead of wrapping into the next
    // row.
    auto put = [&](uint32_t index) {
        if (x < width && fileRow < height) putIndex(sink.row(height - 1 - fileRow), x, bpp, index);
        if (x < width) ++x;
    };
    while (fileRow < height) {
        // Pairs and escapes both start with two bytes, so this check covers the reads of count and
        // value.
        if (end - p < 2) return TK_ERR_INCOMPLETE;
        const uint8_t count = p[0], value = p[1];
        p += 2;
        if (count > 0) {
            if (x >= width) continue;
            if (bpp == 8) {
                // Clips the run to the row: at x = 7 in a row of 10, a count of 5 fills 3 pixels.
                const int32_t n = count < width - x ? count : width - x;
                std::memset(sink.row(height - 1 - fileRow) + x, value, size_t(n));
                x += n;
                continue;
            }
            // A 4-bit run alternates the two halves of value, high half first: count 5 with value
            // 0x1A gives 1, A, 1, A, 1.
            for (int i = 0; i < count; ++i)
                put(bpp == 8 ? value : (i & 1) ? value & 0x0F : value >> 4);
            continue;
        }
        switch (value) {
            case 0:  // end of line
                // A full row does not advance by itself; only this escape and the move change
                // fileRow.
                x = 0;
                ++fileRow;
                break;
            case 1:  // end of picture: what was not coded stays index 0
                return TK_SUCCESS;
            case 2: {  // move right and up
                if (end - p < 2) return TK_ERR_INCOMPLETE;
                const int32_t dx = p[0], dy = p[1];
                p += 2;
                // Both coordinates are clamped to the picture's edge. A move that reaches height
                // ends the loop, and the picture counts as complete.
                x = x + dx < width ? x + dx : width;
                fileRow = fileRow + dy < height ? fileRow + dy : height;
                break;
            }
            default: {  // literal pixels, padded to an even number of bytes
                // Five 4-bit pixels take 3 bytes and are padded to 4; five 8-bit pixels take 5 and
                // are padded to 6.
                const size_t bytes = bpp == 8 ? value : (size_t(value) + 1) / 2;
                const size_t padded = (bytes + 1) & ~size_t(1);
                const bool complete = size_t(end - p) >= padded;
                // When the data ends inside the literals, the pixels that are there are still
                // drawn before TK_ERR_INCOMPLETE is returned.
                const size_t available = complete ? bytes : size_t(end - p);
                const size_t pixels = bpp == 8 ? available : available * 2;
                // The bound on value leaves out the spare half byte of an odd 4-bit count.
                for (size_t i = 0; i < pixels && i < value; ++i)
                    put(bpp == 8 ? p[i] : (i & 1) ? p[i / 2] & 0x0F : p[i / 2] >> 4);
                if (!complete) return TK_ERR_INCOMPLETE;
                p += padded;
            }
        }
    }
    return TK_SUCCESS;
}

// Reads the rows from the source a band at a time and decodes them into the
// sink, as far as the file holds whole rows.
int decodeRows(const Header &header, Source &source, bool rgbOutput, BitmapSink &sink) {
    const uint64_t fileStride = ((uint64_t(header.width) * header.bitCount + 31) / 32) * 4;
    const size_t bandRows = size_t(std::max<uint64_t>(1, kRowBand / fileStride));
    const size_t rowsPerBand = std::min<size_t>(bandRows, size_t(header.height));
    if (sink.setWorkingMemory(uint64_t(rowsPerBand) * fileStride) != TK_SUCCESS)
        return TK_ERR_NO_MEMORY;
    std::vector<uint8_t> band(rowsPerBand * size_t(fileStride));
    const RowDecoder decoder(header, rgbOutput);
    const size_t outBytes = sink.stride();
    int32_t row = 0;
    while (row < header.height) {
        const size_t wanted = std::min<size_t>(rowsPerBand, size_t(header.height - row));
        const size_t got = source.readAt(header.dataOffset + uint64_t(row) * fileStride,
                                         band.data(), wanted * size_t(fileStride));
        const size_t whole = got / size_t(fileStride);
        for (size_t i = 0; i < whole; ++i, ++row) {
            const int32_t y = header.topDown ? row : header.height - 1 - row;
            decoder.decode(band.data() + i * size_t(fileStride), sink.row(y),
                           outBytes < fileStride ? outBytes : size_t(fileStride));
        }
        // The rows the file does not hold stay zero.
        if (whole < wanted) return TK_ERR_INCOMPLETE;
    }
    return TK_SUCCESS;
}

// The most bytes run-length coded rows of the picture take: each row all
// literal pixels in runs of at most 255, each run with its two-byte code and
// padding, and an end-of-line code.
uint64_t maxCodedBytes(const Header &header) {
    const uint64_t width = uint64_t(header.width);
    const uint64_t runs = width / 255 + 1;
    const uint64_t pixelBytes = header.bitCount == 8 ? width : (width + 1) / 2;
    return uint64_t(header.height) * (pixelBytes + runs * 4 + 2) + 2;
}

// The run-length coded data from the data offset, held whole (its moves
// jump about in the picture) as far as such rows can take, within the
// budget.
int decodeCodedRows(const Header &header, Source &source, BitmapSink &sink) {
    uint64_t size = 0;
    if (!source.size(&size)) return source.error();
    if (header.dataOffset >= size) return TK_ERR_INCOMPLETE;
    const uint64_t length = std::min(size - header.dataOffset, maxCodedBytes(header));
    if (sink.setWorkingMemory(length) != TK_SUCCESS) return TK_ERR_NO_MEMORY;
    std::vector<uint8_t> data(static_cast<size_t>(length));
    data.resize(source.readAt(header.dataOffset, data.data(), data.size()));
    return decodeRunLength(header, data.data(), data.data() + data.size(), sink);
}

// Returns string literals, because ImageInfo keeps just the pointer.
const char *compressionText(const Header &header) {
    switch (header.compression) {
        case BI_RLE8:
            return "RLE8";
        case BI_RLE4:
            return "RLE4";
        case BI_BITFIELDS:
        case kAlphaBitfields:
            return "bit fields";
        default:
            return "uncompressed";
    }
}

int32_t dotsPerInch(int32_t pelsPerMeter) {
    if (pelsPerMeter <= 0) return 0;
    // Converts with 0.0254 metres to the inch and rounds to nearest: 3780 gives 965120 / 10000 =
    // 96.
    return int32_t((int64_t(pelsPerMeter) * 254 + 5000) / 10000);
}

void describe(const Header &header, int32_t order, ImageInfo *info) {
    info->format = TK_FMT_BMP;
    info->width = header.width;
    info->height = header.height;
    // Reports the depth after decoding, not the file's bit count: a 16-bit file is described as
    // 24.
    info->bitsPerPixel = header.decodedDepth();
    info->order = order;
    info->frameCount = 1;
    info->flags = info->bitsPerPixel == 32 ? uint32_t(TK_INFO_ALPHA) : 0u;
    info->xResolution = dotsPerInch(header.xPelsPerMeter);
    info->yResolution = dotsPerInch(header.yPelsPerMeter);
    info->compression = compressionText(header);
}

// 24/32-bit output follows the caller's order when it asks for RGB.
int32_t outputOrder(const Header &header, const DecodeRequest &request) {
    // Palette pictures hold indices, so the requested order does not apply to them.
    if (header.decodedDepth() <= 8) return TK_ORDER_BGR;
    return request.order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR;
}

}  // namespace

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    if (!info) return TK_ERR_INVALID_PARAM;
    Header header;
    const int status = parseHeader(source.prefix(kHeaderBytes), &header);
    if (status != TK_SUCCESS) return status;
    describe(header, outputOrder(header, request), info);
    return TK_SUCCESS;
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    if (!info) return TK_ERR_INVALID_PARAM;
    Header header;
    int status = parseHeader(source.prefix(kHeaderBytes), &header);
    if (status != TK_SUCCESS) return status;
    const int32_t order = outputOrder(header, request);
    describe(header, order, info);

    status = sink.allocate(header.width, header.height, header.decodedDepth(), order,
                           header.palette.data(), uint32_t(header.palette.size()));
    if (status != TK_SUCCESS) return status;
    sink.bitmap()->XResolution = info->xResolution;
    sink.bitmap()->YResolution = info->yResolution;

    if (header.compression == BI_RLE8 || header.compression == BI_RLE4)
        return decodeCodedRows(header, source, sink);
    return decodeRows(header, source, order == TK_ORDER_RGB, sink);
}

}  // namespace tk::bmp
