// The PNG writer. libspng writes the signature and the chunks before the
// image data (header, palette, pixel density), checking that they agree; the
// image data is filtered and compressed here in bands on the toolkit's pool
// of workers (png_image_data.h), since libspng compresses on one core; then
// come the image data chunks, one per band, and the end chunk.
//
// The bands earn their place. On a 6000 x 4000 RGB picture, 15 cores, the
// same five filters chosen row by row, zlib level 6 and the filtered-data
// strategy, libspng's own encoder (spng_encode_image to its buffer, row by
// row) against the bands, best of three in bench/compare_save.sh:
//   uncompressed TIFF to PNG: libspng 3584 ms (3570 ms CPU), 38.87 MB;
//                             bands    377 ms (3050 ms CPU), 38.81 MB
//   JPEG to PNG:              libspng 8946 ms (8930 ms CPU), 32.94 MB;
//                             bands    710 ms (7670 ms CPU), 32.89 MB
// and in the process (bench_save BM_SavePng24) 2778 ms against 343 ms. The
// files come out the same size within 0.2 %, and the bands take less CPU.
//
// A 2-bit picture arrives as 8-bit indices into at most four colours; every
// other depth arrives as the toolkit holds it.
#include "file/codecs/png_writer.h"

#include <spng.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "file/codecs/exif_payload.h"
#include "file/codecs/png_image_data.h"
#include "kernel/pixel_rows.h"

namespace tk {
extern const Codec kPngCodec;
}

namespace tk::png {

namespace {

// How a row of the picture becomes a row of PNG samples.
enum class RowKind : uint8_t {
    copy,       // same bytes (indices, 8-bit gray, RGB or RGBA order)
    pack2,      // 8-bit indices to 2-bit ones
    swap24,     // B, G, R to R, G, B
    swap32,     // B, G, R, A to R, G, B, A
    bigEndian,  // 16-bit samples in the same order, to big-endian
    swap48,     // 16-bit B, G, R to big-endian R, G, B
    swap64,     // 16-bit B, G, R, A to big-endian R, G, B, A
};

struct PngPlan {
    uint8_t colorType = 0;
    uint8_t bitDepth = 0;
    RowKind kind = RowKind::copy;
    size_t rowBytes = 0;
    size_t pixelBytes = 1;
    bool palette = false;
};

bool planFor(const struct_TK_Bitmap &bitmap, int32_t bitsPerPixel, PngPlan *plan) {
    const bool rgb = bitmap.Order == TK_ORDER_RGB;
    const bool gray = bitmap.Order == TK_ORDER_GRAY;
    switch (bitsPerPixel) {
        case 1:
        case 4:
        case 8:
            if (bitmap.BitsPerPixel != bitsPerPixel) return false;
            // A gray ramp's index is its level, as PNG's gray samples are.
            *plan = {uint8_t(gray ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_INDEXED),
                     uint8_t(bitsPerPixel),
                     RowKind::copy,
                     0,
                     1,
                     !gray};
            break;
        case 2:
            if (bitmap.BitsPerPixel != 8) return false;
            *plan = {SPNG_COLOR_TYPE_INDEXED, 2, RowKind::pack2, 0, 1, true};
            break;
        case 16:
            if (bitmap.BitsPerPixel != 16 || !gray) return false;
            *plan = {SPNG_COLOR_TYPE_GRAYSCALE, 16, RowKind::bigEndian, 0, 2, false};
            break;
        case 24:
            *plan = {
                SPNG_COLOR_TYPE_TRUECOLOR, 8, rgb ? RowKind::copy : RowKind::swap24, 0, 3, false};
            break;
        case 32:
            *plan = {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                     8,
                     rgb ? RowKind::copy : RowKind::swap32,
                     0,
                     4,
                     false};
            break;
        case 48:
            *plan = {SPNG_COLOR_TYPE_TRUECOLOR,
                     16,
                     rgb ? RowKind::bigEndian : RowKind::swap48,
                     0,
                     6,
                     false};
            break;
        case 64:
            *plan = {SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                     16,
                     rgb ? RowKind::bigEndian : RowKind::swap64,
                     0,
                     8,
                     false};
            break;
        default:
            return false;
    }
    if (bitsPerPixel >= 24 && bitmap.BitsPerPixel != bitsPerPixel) return false;
    if (bitsPerPixel >= 24 && !rgb && bitmap.Order != TK_ORDER_BGR) return false;
    plan->rowBytes = (size_t(bitmap.Width) * size_t(bitsPerPixel) + 7) / 8;
    return true;
}

struct RowSource {
    const EncodeSource *source;
    const PngPlan *plan;
    int32_t width;
};

inline void putBig16(uint8_t *out, uint16_t v) {
    out[0] = uint8_t(v >> 8);
    out[1] = uint8_t(v);
}

void prepareRow(const void *context, int32_t y, uint8_t *out) {
    const auto &rows = *static_cast<const RowSource *>(context);
    const uint8_t *in = rows.source->row(y);
    const size_t n = rows.plan->rowBytes;
    const int32_t width = rows.width;
    switch (rows.plan->kind) {
        case RowKind::copy:
            std::memcpy(out, in, n);
            break;
        case RowKind::pack2:
            std::memset(out, 0, n);
            for (int32_t x = 0; x < width; ++x)
                out[x >> 2] |= uint8_t((in[x] & 3u) << (6 - 2 * (x & 3)));
            break;
        case RowKind::swap24:
            for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            break;
        case RowKind::swap32:
            for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
            break;
        case RowKind::bigEndian: {
            const auto *samples = reinterpret_cast<const uint16_t *>(in);
            for (size_t i = 0; i < n / 2; ++i) putBig16(out + 2 * i, samples[i]);
            break;
        }
        case RowKind::swap48:
        case RowKind::swap64: {
            const size_t channels = rows.plan->kind == RowKind::swap48 ? 3 : 4;
            const auto *samples = reinterpret_cast<const uint16_t *>(in);
            for (int32_t x = 0; x < width; ++x, samples += channels, out += channels * 2) {
                putBig16(out, samples[2]);
                putBig16(out + 2, samples[1]);
                putBig16(out + 4, samples[0]);
                if (channels == 4) putBig16(out + 6, samples[3]);
            }
            break;
        }
    }
}

// The palette entries the file needs: the colours in use, and as many more
// as the largest index any pixel holds.
uint32_t paletteEntries(const EncodeSource &source, int32_t storedBits, uint32_t capacity) {
    const struct_TK_Bitmap &bitmap = *source.bitmap;
    uint32_t entries =
        bitmap.ColorsUsed == 0 || bitmap.ColorsUsed > capacity ? capacity : bitmap.ColorsUsed;
    uint32_t largest = 0;
    for (int32_t y = 0; y < bitmap.Height && largest + 1 < capacity; ++y) {
        const uint8_t *row = source.row(y);
        for (int32_t x = 0; x < bitmap.Width; ++x) {
            const uint32_t index = indexAt(row, x, storedBits);
            if (index > largest) largest = index;
        }
    }
    if (largest >= capacity) largest = capacity - 1;
    return entries > largest ? entries : largest + 1;
}

struct ContextDeleter {
    void operator()(spng_ctx *context) const { spng_ctx_free(context); }
};

int appendBytes(spng_ctx *, void *user, void *data, size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(user);
    const auto *bytes = static_cast<const uint8_t *>(data);
    try {
        out->insert(out->end(), bytes, bytes + length);
    } catch (const std::bad_alloc &) {
        return SPNG_IO_ERROR;
    }
    return 0;
}

// The signature and the chunks before the image data, through libspng.
int writeHeaderChunks(const EncodeSource &source, const PngPlan &plan, std::vector<uint8_t> &out) {
    const struct_TK_Bitmap &bitmap = *source.bitmap;
    std::unique_ptr<spng_ctx, ContextDeleter> context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) return TK_ERR_NO_MEMORY;
    spng_ctx *ctx = context.get();
    int code = spng_set_png_stream(ctx, appendBytes, &out);
    spng_ihdr header{};
    header.width = uint32_t(bitmap.Width);
    header.height = uint32_t(bitmap.Height);
    header.bit_depth = plan.bitDepth;
    header.color_type = plan.colorType;
    if (code == SPNG_OK) code = spng_set_ihdr(ctx, &header);
    if (code == SPNG_OK && plan.palette) {
        spng_plte palette{};
        const uint32_t capacity = 1u << plan.bitDepth;
        palette.n_entries = paletteEntries(source, bitmap.BitsPerPixel, capacity);
        for (uint32_t i = 0; i < palette.n_entries; ++i) {
            const RGBQUAD &c = source.palette[i];
            palette.entries[i] = spng_plte_entry{c.rgbRed, c.rgbGreen, c.rgbBlue, 255};
        }
        code = spng_set_plte(ctx, &palette);
    }
    if (code == SPNG_OK && bitmap.XResolution > 0 && bitmap.YResolution > 0) {
        // Dots per inch as pixels per metre.
        spng_phys density{uint32_t((int64_t(bitmap.XResolution) * 10000 + 127) / 254),
                          uint32_t((int64_t(bitmap.YResolution) * 10000 + 127) / 254), 1};
        code = spng_set_phys(ctx, &density);
    }
    // The Exif block as an eXIf chunk; one libspng finds malformed is left
    // out rather than failing the picture.
    const std::span<const uint8_t> exif =
        source.metadata ? exifTiffBytes(source.metadata->exif) : std::span<const uint8_t>();
    if (code == SPNG_OK && !exif.empty()) {
        spng_exif chunk{exif.size(), reinterpret_cast<char *>(const_cast<uint8_t *>(exif.data()))};
        spng_set_exif(ctx, &chunk);
    }
    if (code == SPNG_OK && source.metadata && !source.metadata->iccProfile.empty()) {
        // libspng compresses the profile into the iCCP chunk.
        spng_iccp profile{};
        std::strcpy(profile.profile_name, "ICC profile");
        profile.profile_len = source.metadata->iccProfile.size();
        profile.profile =
            reinterpret_cast<char *>(const_cast<uint8_t *>(source.metadata->iccProfile.data()));
        code = spng_set_iccp(ctx, &profile);
    }
    if (code == SPNG_OK) code = spng_encode_chunks(ctx);
    if (code == SPNG_IO_ERROR || code == SPNG_EMEM) return TK_ERR_NO_MEMORY;
    return code == SPNG_OK ? TK_SUCCESS : TK_ERR_INVALID_PARAM;
}

void put32(uint8_t *out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(v >> (24 - 8 * i));
}

// One image data chunk per band: the stream's first begins with the zlib
// stream's header and its last ends with its sum, followed by the end chunk.
// Each band is freed once it is copied, so the file and the bands together
// take little more than the file.
int appendImageData(ImageData &data, bool opensStream, bool endsStream, std::vector<uint8_t> &out) {
    static const uint8_t kType[4] = {'I', 'D', 'A', 'T'};
    static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    size_t total = sizeof(kEnd) + sizeof(data.header) + sizeof(data.checksum);
    for (const CompressedBand &band : data.bands) total += 12 + band.size;
    try {
        out.reserve(out.size() + total);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (size_t i = 0; i < data.bands.size(); ++i) {
        CompressedBand &band = data.bands[i];
        const bool first = opensStream && i == 0;
        const bool last = endsStream && i + 1 == data.bands.size();
        const size_t prefix = first ? sizeof(data.header) : 0;
        const size_t suffix = last ? sizeof(data.checksum) : 0;
        uint8_t head[8];
        put32(head, uint32_t(prefix + band.size + suffix));
        std::memcpy(head + 4, kType, 4);
        out.insert(out.end(), head, head + 8);
        uLong crc = crc32(0, kType, 4);
        if (first) {
            out.insert(out.end(), data.header, data.header + prefix);
            crc = crc32(crc, data.header, uInt(prefix));
        }
        out.insert(out.end(), band.bytes.get(), band.bytes.get() + band.size);
        crc = crc32_combine(crc, band.crc, z_off_t(band.size));
        if (last) {
            out.insert(out.end(), data.checksum, data.checksum + suffix);
            crc = crc32(crc, data.checksum, uInt(suffix));
        }
        uint8_t tail[4];
        put32(tail, uint32_t(crc));
        out.insert(out.end(), tail, tail + 4);
        band.bytes.reset();
    }
    if (endsStream) out.insert(out.end(), kEnd, kEnd + sizeof(kEnd));
    return TK_SUCCESS;
}

// A 24-bit picture written by rows: the chunks before the image data with
// the first band, then the image data chunks of each band as its rows come,
// the last with the end chunk. Every row goes through the same filters and
// compression as a whole picture's, on the same bands' code.
class PngRows final : public RowEncoder {
public:
    explicit PngRows(const RowPicture &picture) : picture_(picture) {
        record_.uStructSize = sizeof(record_);
        record_.Width = picture.width;
        record_.Height = picture.height;
        record_.BitsPerPixel = 24;
        record_.Order = TK_ORDER_BGR;
    }

    bool plan() { return planFor(record_, 24, &plan_); }
    int32_t rowsPerUnit() const override { return 1; }
    // Each band is a deflate stream of its own, so rows are gathered until
    // a band is worth compressing apart.
    int32_t fewestRows() const override { return rowsOfSmallestBand(plan_.rowBytes); }
    int encode(const uint8_t *const *rows, const uint8_t *above, int32_t first, int32_t count,
               std::vector<uint8_t> &out) override;
    int finish(std::vector<uint8_t> &) override { return TK_SUCCESS; }

private:
    // Row y of the picture in the call being encoded.
    static const uint8_t *rowOfCall(const void *context, int32_t y) {
        const auto &self = *static_cast<const PngRows *>(context);
        return y < self.first_ ? self.above_ : self.rows_[y - self.first_];
    }

    const RowPicture picture_;
    struct_TK_Bitmap record_{};
    PngPlan plan_;
    ImageData data_;
    // The call being encoded.
    const uint8_t *const *rows_ = nullptr;
    const uint8_t *above_ = nullptr;
    int32_t first_ = 0;
};

int PngRows::encode(const uint8_t *const *rows, const uint8_t *above, int32_t first, int32_t count,
                    std::vector<uint8_t> &out) {
    if (count <= 0 || first < 0 || count > picture_.height - first || (first > 0 && !above))
        return TK_ERR_INVALID_PARAM;
    rows_ = rows;
    above_ = above;
    first_ = first;
    const EncodeSource source{&record_, &rowOfCall, this, nullptr, nullptr};
    if (first == 0) {
        const int status = writeHeaderChunks(source, plan_, out);
        if (status != TK_SUCCESS) return status;
    }
    const RowSource rowSource{&source, &plan_, picture_.width};
    ImageDataShape shape;
    shape.height = picture_.height;
    shape.rowBytes = plan_.rowBytes;
    shape.pixelBytes = plan_.pixelBytes;
    shape.adaptive = true;
    shape.prepare = &prepareRow;
    shape.context = &rowSource;
    shape.first = first;
    shape.count = count;
    const int status = compressImageData(shape, &data_);
    if (status != TK_SUCCESS) return status;
    return appendImageData(data_, first == 0, first + count == picture_.height, out);
}

}  // namespace

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t /*qualityFactor*/,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
    if (!kPngCodec.writeDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt || bitmap->Width <= 0 || bitmap->Height <= 0)
        return TK_ERR_INVALID_PARAM;
    PngPlan plan;
    // 16 bits hold gray only: x1r5g5b5 colour has no PNG form.
    if (!planFor(*bitmap, bitsPerPixel, &plan))
        return bitsPerPixel == 16 ? TK_ERR_BPP : TK_ERR_INVALID_PARAM;
    if (plan.palette && !source.palette) return TK_ERR_INVALID_PARAM;

    out.clear();
    int status = writeHeaderChunks(source, plan, out);
    if (status != TK_SUCCESS) return status;
    const RowSource rows{&source, &plan, bitmap->Width};
    ImageDataShape shape;
    shape.height = bitmap->Height;
    shape.rowBytes = plan.rowBytes;
    shape.pixelBytes = plan.pixelBytes;
    // Filters help photographs and gradients; palette and packed gray
    // pictures compress best unfiltered.
    shape.adaptive = !plan.palette && plan.bitDepth >= 8;
    shape.prepare = &prepareRow;
    shape.context = &rows;
    ImageData data;
    status = compressImageData(shape, &data);
    if (status == TK_SUCCESS) status = appendImageData(data, true, true, out);
    if (status != TK_SUCCESS) out.clear();
    return status;
}

int openRows(const RowPicture &picture, std::unique_ptr<RowEncoder> *encoder) {
    if (picture.width <= 0 || picture.height <= 0) return TK_ERR_INVALID_PARAM;
    // A row is held whole several times over while it is filtered: the
    // widest picture the toolkit holds. The height is PNG's own limit.
    if (picture.width > PictureLimits::maxSide) return TK_ERR_NO_MEMORY;
    std::unique_ptr<PngRows> rows(new (std::nothrow) PngRows(picture));
    if (!rows) return TK_ERR_NO_MEMORY;
    if (!rows->plan()) return TK_ERR_INVALID_PARAM;
    encoder->reset(rows.release());
    return TK_SUCCESS;
}

}  // namespace tk::png
