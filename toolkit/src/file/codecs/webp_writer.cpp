// The WebP writer, over libwebp: lossless at the best quality factor (every
// pixel kept exactly, colours under transparent pixels too), lossy at any
// other; 32-bit pictures keep their alpha channel. The Exif block goes into
// an EXIF chunk, through libwebpmux, which writes the extended header that
// announces it.
#include "file/codecs/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <memory>
#include <new>

#include "file/codecs/exif_payload.h"
#include "file/codecs/quality_factor.h"

namespace tk {
extern const Codec kWebpCodec;
}

namespace tk::webp {

namespace {

// Quality of a lossy file when the caller asks for the codec's default.
constexpr int32_t kDefaultQuality = 75;

int appendBytes(const uint8_t *data, size_t size, const WebPPicture *picture) {
    auto *out = static_cast<std::vector<uint8_t> *>(picture->custom_ptr);
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc &) {
        return 0;  // libwebp stops with a write error
    }
    return 1;
}

struct PictureHolder {
    WebPPicture picture;
    bool initialised = false;
    ~PictureHolder() {
        if (initialised) WebPPictureFree(&picture);
    }
};

int statusFrom(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BAD_WRITE:
        case VP8_ENC_ERROR_FILE_TOO_BIG:
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return TK_ERR_NO_MEMORY;
        default:
            return TK_FAILURE;
    }
}

// The picture's rows as one block with a fixed distance between rows (which
// is negative for a picture stored bottom row first), or a copy when its
// rows lie otherwise.
struct RowBlock {
    const uint8_t *first = nullptr;
    int stride = 0;
    std::vector<uint8_t> copy;
};

bool rowBlock(const EncodeSource &source, size_t rowBytes, RowBlock *block) {
    const int32_t height = source.bitmap->Height;
    const uint8_t *top = source.row(0);
    const ptrdiff_t step = height > 1 ? source.row(1) - top : ptrdiff_t(rowBytes);
    if (source.row(height - 1) == top + step * (height - 1) && step <= INT32_MAX &&
        step >= -ptrdiff_t(INT32_MAX) && size_t(step < 0 ? -step : step) >= rowBytes) {
        block->first = top;
        block->stride = int(step);
        return true;
    }
    try {
        block->copy.resize(rowBytes * size_t(height));
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(block->copy.data() + size_t(y) * rowBytes, source.row(y), rowBytes);
    block->first = block->copy.data();
    block->stride = int(rowBytes);
    return true;
}

bool importRows(WebPPicture *picture, const RowBlock &block, int32_t bitsPerPixel, bool rgb) {
    if (bitsPerPixel == 32)
        return rgb ? WebPPictureImportRGBA(picture, block.first, block.stride)
                   : WebPPictureImportBGRA(picture, block.first, block.stride);
    return rgb ? WebPPictureImportRGB(picture, block.first, block.stride)
               : WebPPictureImportBGR(picture, block.first, block.stride);
}

// Remakes the encoded file with the colour profile in an ICCP chunk, which
// libwebpmux places (with the extended header it needs) before the image.
int embedProfile(const std::vector<uint8_t> &profile, std::vector<uint8_t> &out) {
    const WebPData encoded{out.data(), out.size()};
    std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&encoded, 0),
                                                           &WebPMuxDelete);
    if (!mux) return TK_ERR_NO_MEMORY;
    const WebPData chunk{profile.data(), profile.size()};
    WebPData assembled{};
    if (WebPMuxSetChunk(mux.get(), "ICCP", &chunk, 0) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        out.clear();
        return TK_ERR_NO_MEMORY;
    }
    out.assign(assembled.bytes, assembled.bytes + assembled.size);
    WebPDataClear(&assembled);
    return TK_SUCCESS;
}

}  // namespace

int addMetadata(const PictureMetadata *metadata, std::vector<uint8_t> &out) {
    const std::span<const uint8_t> exif =
        metadata ? exifTiffBytes(metadata->exif) : std::span<const uint8_t>();
    if (exif.empty()) return TK_SUCCESS;
    const WebPData file{out.data(), out.size()};
    WebPMux *mux = WebPMuxCreate(&file, 0);
    if (!mux) return TK_ERR_NO_MEMORY;
    // The EXIF chunk holds the TIFF header and directories, without the
    // six bytes that begin a JPEG file's block.
    const WebPData chunk{exif.data(), exif.size()};
    WebPData assembled{nullptr, 0};
    const bool made = WebPMuxSetChunk(mux, "EXIF", &chunk, 0) == WEBP_MUX_OK &&
                      WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    int status = made ? TK_SUCCESS : TK_ERR_NO_MEMORY;
    if (made) {
        try {
            out.assign(assembled.bytes, assembled.bytes + assembled.size);
        } catch (const std::bad_alloc &) {
            status = TK_ERR_NO_MEMORY;
        }
    }
    WebPDataClear(&assembled);
    if (status != TK_SUCCESS) out.clear();
    return status;
}

int save(const EncodeSource &source, int32_t bitsPerPixel, int32_t qualityFactor,
         int32_t /*formatCode*/, std::vector<uint8_t> &out) {
    if (!kWebpCodec.writeDepths.has(bitsPerPixel)) return TK_ERR_BPP;
    const struct_TK_Bitmap *bitmap = source.bitmap;
    if (!bitmap || !source.rowAt || bitmap->BitsPerPixel != bitsPerPixel || bitmap->Width <= 0 ||
        bitmap->Height <= 0)
        return TK_ERR_INVALID_PARAM;
    if (bitmap->Order != TK_ORDER_BGR && bitmap->Order != TK_ORDER_RGB) return TK_ERR_INVALID_PARAM;
    int32_t quality = 0;
    if (!qualityPercent(qualityFactor, kDefaultQuality, &quality)) return TK_ERR_INVALID_PARAM;
    // WebP files are at most 16383 pixels wide and high.
    if (bitmap->Width > WEBP_MAX_DIMENSION || bitmap->Height > WEBP_MAX_DIMENSION)
        return TK_ERR_NO_MEMORY;

    WebPConfig config;
    if (!WebPConfigInit(&config)) return TK_FAILURE;
    const bool lossless = qualityFactor != 0 && qualityFactor <= kBestQualityFactor;
    if (lossless) {
        config.lossless = 1;
        config.exact = 1;
    } else {
        config.quality = float(quality);
    }
    if (!WebPValidateConfig(&config)) return TK_FAILURE;

    PictureHolder holder;
    if (!WebPPictureInit(&holder.picture)) return TK_FAILURE;
    holder.initialised = true;
    WebPPicture *picture = &holder.picture;
    picture->width = bitmap->Width;
    picture->height = bitmap->Height;
    picture->use_argb = lossless ? 1 : 0;
    RowBlock block;
    const size_t rowBytes = size_t(bitmap->Width) * size_t(bitsPerPixel / 8);
    if (!rowBlock(source, rowBytes, &block)) return TK_ERR_NO_MEMORY;
    if (!importRows(picture, block, bitsPerPixel, bitmap->Order == TK_ORDER_RGB))
        return TK_ERR_NO_MEMORY;
    block.copy = std::vector<uint8_t>();  // libwebp holds its own copy now

    out.clear();
    picture->writer = appendBytes;
    picture->custom_ptr = &out;
    if (!WebPEncode(&config, picture)) {
        out.clear();
        return statusFrom(picture->error_code);
    }
    int status = addMetadata(source.metadata, out);
    if (status == TK_SUCCESS && source.metadata && !source.metadata->iccProfile.empty())
        status = embedProfile(source.metadata->iccProfile, out);
    return status;
}

}  // namespace tk::webp
