// HEIF reader over libheif: HEIC photos (HEVC) and AVIF (AV1), still
// pictures of 8 bits per sample or more, with or without alpha.
//
// The picture is the file's primary image as it is meant to be shown: its
// crop, rotation and mirroring applied. Pictures without alpha load as
// 24-bit colour, pictures with alpha as 32-bit with straight alpha, in the
// colour order the caller asks for; deeper samples are brought to 8 bits.
// A load that asks for a reduced size decodes the file's stored thumbnail
// instead when one is at least that size and no larger than the picture
// itself; when that thumbnail cannot be decoded, the picture itself is.
//
// libheif decodes into a picture of its own, which is copied into the
// bitmap's rows once; a sized load instead reduces libheif's planes of the
// picture to the size asked through the raster scaler (heif_reduce.h). A file that ends early holds
// no decodable image, so its load keeps no rows.
#include "file/codecs/heif_codec.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "file/codecs/exif_payload.h"
#include "file/codecs/format_codes.h"
#include "file/codecs/heif_decoders.h"
#include "file/codecs/heif_file.h"
#include "file/codecs/icc_payload.h"
#include "file/codecs/heif_reduce.h"
#include "file/codecs/signatures.h"
#include "ops/colour_profile.h"

namespace tk {

namespace {

using heif::DecodedImage;
using heif::HeifFile;
using heif::ImageHandle;

struct DecodingOptionsDeleter {
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using DecodingOptions = std::unique_ptr<heif_decoding_options, DecodingOptionsDeleter>;

// Files are told by the first bytes the registry knows them by.
constexpr auto sniff = &startsLikeHeif;

int32_t outputOrder(const DecodeRequest &request) {
    return request.order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR;
}

bool hasBrand(ByteSpan bytes, const char *brand) {
    const int length = int(std::min<size_t>(bytes.size, std::numeric_limits<int>::max()));
    return heif_read_main_brand(bytes.data, length) == heif_fourcc_to_brand(brand) ||
           heif_has_compatible_brand(bytes.data, length, brand) == 1;
}

// The coding its brands name: AVIF's AV1, HEIC's HEVC, else unknown.
const char *compressionOf(ByteSpan bytes) {
    for (const char *brand : {"avif", "avis"})
        if (hasBrand(bytes, brand)) return "AV1";
    for (const char *brand : {"heic", "heix", "hevc", "hevx"})
        if (hasBrand(bytes, brand)) return "HEVC";
    return "";
}

void describe(const HeifFile &file, int32_t order, ImageInfo *info) {
    const heif_image_handle *primary = file.primary();
    const bool alpha = heif_image_handle_has_alpha_channel(primary) != 0;
    info->format = TK_FMT_HEIF;
    info->width = heif_image_handle_get_width(primary);
    info->height = heif_image_handle_get_height(primary);
    info->bitsPerPixel = alpha ? 32 : 24;
    info->order = order;
    info->frameCount = 1;
    info->flags = alpha ? uint32_t(TK_INFO_ALPHA) : 0u;
    info->compression = compressionOf(file.source().prefix(kSniffBytes));
}

bool sniffSource(Source &source) { return sniff(source.prefix(kSniffBytes)); }

int openAndDescribe(Source &source, const DecodeRequest &request, HeifFile &file, ImageInfo *info) {
    if (!info || !sniffSource(source)) return TK_ERR_FILE_FORMAT;
    if (int status = file.open(source); status != TK_SUCCESS) return status;
    describe(file, outputOrder(request), info);
    if (info->width <= 0 || info->height <= 0) return TK_ERR_FILE_FORMAT;
    return TK_SUCCESS;
}

// True when a thumbnail shows the whole picture at a smaller scale: its
// sides in the primary image's proportions, give or take a pixel's rounding.
bool keepsProportions(int64_t width, int64_t height, int64_t primaryWidth, int64_t primaryHeight) {
    return std::llabs(width * primaryHeight - height * primaryWidth) <=
           std::max(primaryWidth, primaryHeight);
}

// The smallest stored thumbnail at least as large as the request asks (a
// side of 0 asks nothing) and no larger than the primary image, which a
// writer may have stored at any size; none when the request asks no
// reduction or no thumbnail fits.
ImageHandle thumbnailFor(const heif_image_handle *primary, const DecodeRequest &request) {
    ImageHandle best;
    if (request.reduceToWidth <= 0 && request.reduceToHeight <= 0) return best;
    const int32_t primaryWidth = heif_image_handle_get_width(primary);
    const int32_t primaryHeight = heif_image_handle_get_height(primary);
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) return best;
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    int64_t bestPixels = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle *found = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &found).code != heif_error_Ok)
            continue;
        ImageHandle thumbnail(found);
        const int32_t width = heif_image_handle_get_width(found);
        const int32_t height = heif_image_handle_get_height(found);
        if (width <= 0 || height <= 0 || width < request.reduceToWidth ||
            height < request.reduceToHeight || width > primaryWidth || height > primaryHeight ||
            !keepsProportions(width, height, primaryWidth, primaryHeight))
            continue;
        const int64_t pixels = int64_t(width) * height;
        if (!best || pixels < bestPixels) {
            best = std::move(thumbnail);
            bestPixels = pixels;
        }
    }
    return best;
}

// Copies libheif's 8-bit interleaved picture into the bitmap's rows in the
// bitmap's order, alpha straight; a picture without alpha in a 32-bit bitmap
// is opaque.
void copyRows(const uint8_t *plane, int stride, heif_image *decoded, int32_t sourceChannels,
              BitmapSink &sink, int32_t order) {
    const struct_TK_Bitmap &bitmap = *sink.bitmap();
    const bool premultiplied =
        sourceChannels == 4 && heif_image_is_premultiplied_alpha(decoded) != 0;
    const size_t targetChannels = size_t(bitmap.BitsPerPixel / 8);
    const size_t red = order == TK_ORDER_RGB ? 0 : 2, blue = 2 - red;
    for (int32_t y = 0; y < bitmap.Height; ++y) {
        const uint8_t *from = plane + size_t(y) * size_t(stride);
        uint8_t *to = sink.row(y);
        for (int32_t x = 0; x < bitmap.Width; ++x, from += sourceChannels, to += targetChannels) {
            const uint8_t alpha = sourceChannels == 4 ? from[3] : 255;
            uint8_t r = from[0], g = from[1], b = from[2];
            if (premultiplied && alpha < 255) {
                auto straight = [alpha](uint8_t c) {
                    return alpha == 0 ? uint8_t(0)
                                      : uint8_t(std::min(255, (c * 255 + alpha / 2) / alpha));
                };
                r = straight(r), g = straight(g), b = straight(b);
            }
            to[red] = r;
            to[1] = g;
            to[blue] = b;
            if (targetChannels == 4) to[3] = alpha;
        }
    }
}

// A sized load that reduces `image` to a quarter of its sides or less, which
// leaves out the decoders' in-loop filters (heif_decoders.h says why).
constexpr int64_t kGreatReduction = 4;
bool reducesGreatly(const heif_image_handle *image, const DecodeRequest &request) {
    if (request.reduceToWidth <= 0 && request.reduceToHeight <= 0) return false;
    return int64_t(request.reduceToWidth) * kGreatReduction <= heif_image_handle_get_width(image) &&
           int64_t(request.reduceToHeight) * kGreatReduction <= heif_image_handle_get_height(image);
}

// The size a sized load reduces `image` to on decoding: the smallest size
// in its proportions not below the size asked (a side of 0 asks nothing),
// when that is smaller than the image and the image is one of 8-bit samples
// without alpha. False otherwise.
bool reducedSize(const heif_image_handle *image, const DecodeRequest &request, int32_t *width,
                 int32_t *height) {
    const int64_t w = heif_image_handle_get_width(image), h = heif_image_handle_get_height(image);
    const int64_t askedWidth = std::max(request.reduceToWidth, 0);
    const int64_t askedHeight = std::max(request.reduceToHeight, 0);
    if ((askedWidth == 0 && askedHeight == 0) || w <= 0 || h <= 0 ||
        heif_image_handle_has_alpha_channel(image) ||
        heif_image_handle_get_luma_bits_per_pixel(image) != 8 ||
        heif_image_handle_get_chroma_bits_per_pixel(image) != 8)
        return false;
    int64_t reducedWidth = askedWidth, reducedHeight = askedHeight;
    if (askedWidth * h >= askedHeight * w)
        reducedHeight = (askedWidth * h + w - 1) / w;
    else
        reducedWidth = (askedHeight * w + h - 1) / h;
    if (reducedWidth >= w || reducedHeight >= h || reducedWidth <= 0 || reducedHeight <= 0)
        return false;
    *width = int32_t(reducedWidth);
    *height = int32_t(reducedHeight);
    return true;
}

// Decodes one image of the file (the primary one or a thumbnail) with its
// transformations into the sink, at the depth the primary image gives.
int decodeInto(const HeifFile &file, const heif_image_handle *image, const DecodeRequest &request,
               int32_t bitsPerPixel, int32_t order, BitmapSink &sink) {
    if (int status = file.checkDecodable(image, bitsPerPixel); status != TK_SUCCESS) return status;
    DecodingOptions options(heif_decoding_options_alloc());
    if (!options) return TK_ERR_NO_MEMORY;
    options->convert_hdr_to_8bit = 1;
    if (reducesGreatly(image, request)) options->decoder_id = heif::kUnfilteredDecoders;
    const bool alpha = heif_image_handle_has_alpha_channel(image) != 0;
    if (int32_t width = 0, height = 0;
        bitsPerPixel == 24 && reducedSize(image, request, &width, &height)) {
        // libheif's own planes of red, green and blue (it makes them before
        // any interleaved picture) go through the scaler as the load asks.
        heif_image *planes = nullptr;
        const heif_error error =
            heif_decode_image(image, &planes, heif_colorspace_RGB, heif_chroma_444, options.get());
        DecodedImage decoded(planes);
        if (int status = heif::statusOf(error, file.source()); status != TK_SUCCESS) return status;
        if (decoded && heif::canReduce(decoded.get())) {
            // As below: the picture has the size the file gives for it.
            if (heif_image_get_width(decoded.get(), heif_channel_R) !=
                    heif_image_handle_get_width(image) ||
                heif_image_get_height(decoded.get(), heif_channel_R) !=
                    heif_image_handle_get_height(image))
                return TK_ERR_FILE_FORMAT;
            return heif::reduceInto(decoded.get(), width, height, order, sink);
        }
    }
    heif_image *out = nullptr;
    const heif_error error = heif_decode_image(
        image, &out, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    DecodedImage decoded(out);
    if (int status = heif::statusOf(error, file.source()); status != TK_SUCCESS) return status;
    if (!decoded) return TK_ERR_FILE_FORMAT;

    // The picture has the size the file gives for it, as the information
    // read reports.
    const int32_t width = heif_image_handle_get_width(image);
    const int32_t height = heif_image_handle_get_height(image);
    if (heif_image_get_width(decoded.get(), heif_channel_interleaved) != width ||
        heif_image_get_height(decoded.get(), heif_channel_interleaved) != height)
        return TK_ERR_FILE_FORMAT;
    // The picture is checked whole before the bitmap is allocated, so that a
    // load that fails here leaves the sink as it found it.
    const int32_t channels = alpha ? 4 : 3;
    int stride = 0;
    const uint8_t *plane =
        heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    if (!plane ||
        heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8 ||
        stride < 0 || size_t(stride) < size_t(width) * size_t(channels))
        return TK_ERR_FILE_FORMAT;
    if (int status = sink.allocate(width, height, bitsPerPixel, order); status != TK_SUCCESS)
        return status;
    copyRows(plane, stride, decoded.get(), channels, sink, order);
    return TK_SUCCESS;
}

int readInfo(Source &source, const DecodeRequest &request, ImageInfo *info) {
    HeifFile file;
    return openAndDescribe(source, request, file, info);
}

int load(Source &source, const DecodeRequest &request, BitmapSink &sink, ImageInfo *info) {
    HeifFile file;
    if (int status = openAndDescribe(source, request, file, info); status != TK_SUCCESS)
        return status;
    if (const ImageHandle thumbnail = thumbnailFor(file.primary(), request)) {
        const int status =
            decodeInto(file, thumbnail.get(), request, info->bitsPerPixel, info->order, sink);
        // A thumbnail that cannot be decoded leaves the picture itself, which
        // a full-size load would read; a source that failed fails both.
        if (status == TK_SUCCESS || source.error() != TK_SUCCESS) return status;
    }
    return decodeInto(file, file.primary(), request, info->bitsPerPixel, info->order, sink);
}

bool startsWith(const uint8_t *data, size_t size, const char *text, size_t length) {
    return size >= length && std::memcmp(data, text, length) == 0;
}

// The Exif metadata item of the primary image, as libheif reads it. It
// starts with the offset of the TIFF header from the end of that field;
// some writers point at the JPEG-style "Exif\0\0" header instead.
int readExif(Source &source, std::vector<uint8_t> *exif) {
    if (!exif) return TK_ERR_INVALID_PARAM;
    exif->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    HeifFile file;
    if (int status = file.open(source); status != TK_SUCCESS) return status;
    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(file.primary(), "Exif", &id, 1) < 1)
        return TK_SUCCESS;
    // The block lies within the file, which bounds what it may take.
    uint64_t fileSize = 0;
    if (!source.size(&fileSize)) return source.error();
    const size_t size = heif_image_handle_get_metadata_size(file.primary(), id);
    if (size < 4 || size > fileSize) return TK_ERR_FILE_FORMAT;
    std::vector<uint8_t> block(size);
    if (int status = heif::statusOf(
            heif_image_handle_get_metadata(file.primary(), id, block.data()), source);
        status != TK_SUCCESS)
        return status;
    const uint64_t offset = uint64_t(block[0]) << 24 | uint64_t(block[1]) << 16 |
                            uint64_t(block[2]) << 8 | uint64_t(block[3]);
    if (offset > size - 4) return TK_ERR_FILE_FORMAT;
    const uint8_t *tiff = block.data() + 4 + offset;
    size_t tiffSize = size - 4 - size_t(offset);
    if (startsWithExifHeader(tiff, tiffSize)) {
        tiff += kExifHeaderSize;
        tiffSize -= kExifHeaderSize;
    }
    if (!startsWith(tiff, tiffSize, "II*\0", 4) && !startsWith(tiff, tiffSize, "MM\0*", 4))
        return TK_ERR_FILE_FORMAT;
    takeExifBlock(tiff, tiffSize, ExifFit::FirstBytes, exif);
    return TK_SUCCESS;
}

// The colours an nclx box gives by code points, as a profile; none for
// sRGB's primaries (or none stated), which need no conversion, nor for tone
// curves of high dynamic range, which a profile of this kind cannot hold.
// libheif's decoding has already applied the box's matrix.
std::vector<uint8_t> profileOfNclx(const heif_image_handle *image) {
    heif_color_profile_nclx *nclx = nullptr;
    // libheif may hand over a profile with an error (values it does not
    // know): it is the caller's to free either way.
    const heif_error read = heif_image_handle_get_nclx_color_profile(image, &nclx);
    std::unique_ptr<heif_color_profile_nclx, decltype(&heif_nclx_color_profile_free)> held(
        nclx, &heif_nclx_color_profile_free);
    if (read.code != heif_error_Ok || !nclx) return {};
    if (nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx->color_primaries == heif_color_primaries_unspecified)
        return {};
    bool linear = false;
    switch (nclx->transfer_characteristics) {
        case heif_transfer_characteristic_linear:
            linear = true;
            break;
        case heif_transfer_characteristic_ITU_R_BT_709_5:
        case heif_transfer_characteristic_unspecified:
        case heif_transfer_characteristic_ITU_R_BT_601_6:
        case heif_transfer_characteristic_IEC_61966_2_1:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
            break;  // shown with sRGB's curve, as screens show them
        default:
            return {};
    }
    return profileOfPrimaries(
        {nclx->color_primary_red_x, nclx->color_primary_red_y, nclx->color_primary_green_x,
         nclx->color_primary_green_y, nclx->color_primary_blue_x, nclx->color_primary_blue_y,
         nclx->color_primary_white_x, nclx->color_primary_white_y},
        linear);
}

// The ICC profile of the primary image, whole; for colours given by code
// points alone (nclx) of other primaries than sRGB's, a profile made of
// them.
int readIccProfile(Source &source, std::vector<uint8_t> *profile) {
    if (!profile) return TK_ERR_INVALID_PARAM;
    profile->clear();
    if (!sniffSource(source)) return TK_ERR_FILE_FORMAT;
    HeifFile file;
    if (int status = file.open(source); status != TK_SUCCESS) return status;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(file.primary());
    if (type == heif_color_profile_type_nclx) {
        *profile = profileOfNclx(file.primary());
        return TK_SUCCESS;
    }
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
        return TK_SUCCESS;
    const size_t size = heif_image_handle_get_raw_color_profile_size(file.primary());
    if (size < kIccHeaderBytes || size > kMaxIccProfileBytes) return TK_SUCCESS;
    std::vector<uint8_t> bytes(size);
    if (int status = heif::statusOf(
            heif_image_handle_get_raw_color_profile(file.primary(), bytes.data()), source);
        status != TK_SUCCESS)
        return status;
    *profile = std::move(bytes);
    return TK_SUCCESS;
}

}  // namespace

// libheif turns the picture by the file's own transformations (irot,
// imir) as it decodes; those, not the Exif entry, say how it is shown.
static int32_t orientationLeft(int32_t /*declared*/) { return 1; }

const Codec kHeifCodec = {
    .format = TK_FMT_HEIF,
    .readDepths = {24, 32},
    .writeDepths = {},
    .readInfo = readInfo,
    .load = load,
    .save = nullptr,
    .readExif = readExif,
    .readIccProfile = readIccProfile,
    .orientationLeft = orientationLeft,
};

}  // namespace tk
