// The file module: information reads, loads from files and memory, saves,
// and the default load options. Every format goes through the codec registry.
#include <algorithm>
#include <cstring>

#include "file/codecs/codec.h"
#include "file/exif_orientation.h"
#include "file/file_bytes.h"
#include "file/file_info.h"
#include "file/file_operations.h"
#include "file/load_pipeline.h"
#include "file/picture_encode.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "ops/colour_profile.h"
#include "ops/orientation.h"
#include "picture_depths.h"
#include "win_kernel.h"

namespace tk {

// A load asks for a bitmap depth, or 0 for the file's own.
bool isLoadDepth(int32_t bitsPerPixel) {
    return bitsPerPixel == 0 || PictureDepths::isPicture(bitsPerPixel);
}

// Checks the options record a caller passed (null means the defaults).
int checkOptions(const struct_load_options *options) {
    if (options && options->uStructSize != sizeof(struct_load_options)) return TK_ERR_STRUCT_SIZE;
    return TK_SUCCESS;
}

DecodeRequest requestFrom(const struct_load_options *options, int32_t order, uint32_t jobFlags) {
    const uint32_t flags = (options ? options->Flags : 0) | jobFlags;
    DecodeRequest request;
    request.countFrames = (flags & TK_LOAD_COUNT_FRAMES) != 0;
    request.asShown = (flags & TK_LOAD_AS_SHOWN) != 0;
    request.keepProfile = request.asShown && (flags & TK_LOAD_KEEP_PROFILE) != 0;
    request.waitForMemory = (flags & TK_LOAD_WAIT_FOR_MEMORY) != 0;
    request.order = order;
    return request;
}

namespace {

// True when a picture decoded at `native` depth/order already is what the
// caller asked for.
bool matchesRequest(const struct_TK_Bitmap &native, int32_t bitsPerPixel, int32_t order) {
    if (bitsPerPixel != 0 && bitsPerPixel != native.BitsPerPixel) return false;
    if (order == TK_ORDER_GRAY)
        return native.Order == TK_ORDER_GRAY && (bitsPerPixel == 0 || bitsPerPixel <= 16);
    if (native.Order == TK_ORDER_GRAY) return bitsPerPixel == 0 || native.BitsPerPixel <= 8;
    // Palette pictures carry their colours in the palette, whatever the order.
    if (native.BitsPerPixel <= 8) return true;
    return native.Order == order;
}

// Gray order at a colour depth (24, 32, 48, 64) gives gray pixels stored
// as colour: the picture goes through 8-bit gray first.
int convertToRequest(struct_TK_Bitmap *bitmap, int32_t bitsPerPixel, int32_t order) {
    if (order == TK_ORDER_GRAY && bitsPerPixel > 16) {
        const int gray = convertBitmap(bitmap, bitmap, 8, TK_ORDER_GRAY);
        if (gray != TK_SUCCESS) return gray;
        return convertBitmap(bitmap, bitmap, bitsPerPixel, TK_ORDER_BGR);
    }
    int32_t depth = bitsPerPixel;
    if (depth == 0) depth = order == TK_ORDER_GRAY ? 8 : bitmap->BitsPerPixel;
    return convertBitmap(bitmap, bitmap, depth, order);
}

// Decodes the first frame of the source at the file's own depth into
// `decoded`, a fresh handle. It holds the picture after TK_SUCCESS and the
// rows decoded so far after TK_ERR_INCOMPLETE; after anything else it holds
// nothing.
int decodePicture(const Codec &codec, Source &source, const DecodeRequest &request,
                  struct_TK_Bitmap *decoded, ImageInfo *image) {
    initBitmapHandle(decoded, sizeof(*decoded), 1, 1, 1);
    BitmapSink sink(decoded, PictureLimits::loadMemoryBudget, request.reservation,
                    request.waitForMemory);
    *image = ImageInfo{};
    const int status = withSourceError(source, codec.load(source, request, sink, image));
    if (!resolve(decoded)) return status == TK_SUCCESS ? TK_FAILURE : status;
    if (status != TK_SUCCESS && status != TK_ERR_INCOMPLETE) release(decoded);
    return status;
}

// Brings a decoded picture to the depth and order asked for and hands it to
// the caller's handle, whose earlier picture is freed.
int deliverPicture(struct_TK_Bitmap *decoded, int status, const Codec &codec,
                   const ImageInfo &image, uint64_t fileSize, int32_t bitsPerPixel, int32_t order,
                   struct_TK_Bitmap *bitmap, struct_file_information *info) {
    if (!resolve(decoded)) return status;  // nothing decoded: the caller's bitmap stays
    if (!matchesRequest(*decoded, bitsPerPixel, order)) {
        const int converted = convertToRequest(decoded, bitsPerPixel, order);
        if (converted != TK_SUCCESS) {
            release(decoded);
            return converted;
        }
    }
    decoded->BackgroundColor = image.background;
    decoded->XResolution = image.xResolution;
    decoded->YResolution = image.yResolution;
    release(bitmap);
    *bitmap = *decoded;
    if (info) fillInfo(codec, image, fileSize, info);
    return status;
}

}  // namespace

void sizeWithProportions(int32_t ownWidth, int32_t ownHeight, SizeWanted *size) {
    int64_t w = size->width, h = size->height;
    if (ownWidth <= 0 || ownHeight <= 0) return;
    if (w == 0 && h == 0) {
        w = ownWidth;
        h = ownHeight;
    } else if (w == 0) {
        w = std::max<int64_t>(1, (h * ownWidth + ownHeight / 2) / ownHeight);
    } else if (h == 0) {
        h = std::max<int64_t>(1, (w * ownHeight + ownWidth / 2) / ownWidth);
    }
    size->width = int32_t(std::min<int64_t>(w, INT32_MAX));
    size->height = int32_t(std::min<int64_t>(h, INT32_MAX));
}

const Codec *codecOfSource(Source &source, int *status) {
    const Codec *codec = findCodec(source.prefix(kSniffBytes));
    *status = source.error();
    if (*status != TK_SUCCESS) return nullptr;
    if (!codec) *status = TK_ERR_FILE_FORMAT;
    return codec;
}

int withSourceError(Source &source, int status) {
    if (status == TK_SUCCESS || source.error() == TK_SUCCESS) return status;
    return source.error();
}

int loadFromSource(Source &source, struct_TK_Bitmap *bitmap, int32_t bitsPerPixel, int32_t order,
                   DecodeRequest request, struct_file_information *info, SizeWanted *size) {
    // The picture and its decoder's memory stay reserved until the load
    // hands the picture over, through its conversions and turns; a sized
    // load that reserved for itself keeps them until it has reduced it.
    MemoryReservation reservation;
    if (!request.reservation) request.reservation = &reservation;
    int status = TK_SUCCESS;
    const Codec *codec = codecOfSource(source, &status);
    if (!codec) return status;
    PictureOrientation orientation;
    if (request.asShown) orientation = readOrientation(*codec, source);
    const bool sidesSwap = orientationSwapsSides(orientation.toApply);
    if (size) {
        // Decoders that can reduce while decoding stop at the smallest
        // reduction that still covers the size asked for, which follows from
        // the picture's own. A picture shown on its side is asked for in its
        // stored sides, so that the reduction covers the box shown.
        DecodeRequest headerRequest = request;
        headerRequest.countFrames = false;
        ImageInfo header;
        if (codec->readInfo(source, headerRequest, &header) == TK_SUCCESS) {
            if (sidesSwap) std::swap(header.width, header.height);
            sizeWithProportions(header.width, header.height, size);
            if (int checked = checkDimensions(size->width, size->height, 32); checked != TK_SUCCESS)
                return checked;
            request.reduceToWidth = sidesSwap ? size->height : size->width;
            request.reduceToHeight = sidesSwap ? size->width : size->height;
        }
    }
    struct_TK_Bitmap decoded;
    ImageInfo image;
    status = decodePicture(*codec, source, request, &decoded, &image);
    if (request.asShown && !request.keepProfile && resolve(&decoded)) {
        if (int brought = bringToSrgb(*codec, source, &decoded); brought != TK_SUCCESS) {
            release(&decoded);
            return brought;
        }
    }
    if (request.asShown && resolve(&decoded)) {
        if (int turned = turnUpright(&decoded, orientation.toApply); turned != TK_SUCCESS) {
            release(&decoded);
            return turned;
        }
    }
    status = deliverPicture(&decoded, status, *codec, image, source.sizeSeen(), bitsPerPixel, order,
                            bitmap, info);
    if (info && request.asShown && (status == TK_SUCCESS || status == TK_ERR_INCOMPLETE))
        fillOrientation(orientation, info);
    return status;
}

int defaultLoadOptions(struct_load_options *options, uint32_t structSize) {
    if (!options) return TK_ERR_INVALID_PARAM;
    if (structSize != sizeof(struct_load_options)) return TK_ERR_STRUCT_SIZE;
    std::memset(options, 0, sizeof(*options));
    options->uStructSize = sizeof(*options);
    options->PageNumber = 1;
    return TK_SUCCESS;
}

int readFileInfo(const unsigned short *path, struct_file_information *info, uint32_t structSize,
                 uint32_t /*flags*/, struct_load_options *options) {
    if (!info) return TK_ERR_INVALID_PARAM;
    if (structSize != sizeof(struct_file_information)) return TK_ERR_STRUCT_SIZE;
    if (int status = checkOptions(options); status != TK_SUCCESS) return status;
    // A failed read leaves no facts of an earlier file behind.
    std::memset(info, 0, sizeof(*info));
    info->uStructSize = sizeof(*info);
    PathSource opened;
    if (int status = opened.open(path, options); status != TK_SUCCESS) return status;
    Source &source = opened.source();
    int status = TK_SUCCESS;
    const Codec *codec = codecOfSource(source, &status);
    if (!codec) return status;
    ImageInfo image;
    status = withSourceError(
        source,
        codec->readInfo(source, requestFrom(options, TK_ORDER_BGR, opened.loadFlags()), &image));
    if (status != TK_SUCCESS) return status;
    fillInfo(*codec, image, source.sizeSeen(), info);
    fillOrientation(readOrientation(*codec, source), info);
    return TK_SUCCESS;
}

int loadFile(const unsigned short *path, struct_TK_Bitmap *bitmap, uint32_t structSize,
             int32_t bitsPerPixel, int32_t order, struct_load_options *options,
             struct_file_information *info) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (structSize != sizeof(struct_TK_Bitmap)) return TK_ERR_STRUCT_SIZE;
    if (info && info->uStructSize != sizeof(struct_file_information)) return TK_ERR_STRUCT_SIZE;
    if (!isLoadDepth(bitsPerPixel) || order < TK_ORDER_RGB || order > TK_ORDER_GRAY)
        return TK_ERR_INVALID_PARAM;
    if (int status = checkOptions(options); status != TK_SUCCESS) return status;
    PathSource opened;
    if (int status = opened.open(path, options); status != TK_SUCCESS) return status;
    return loadFromSource(opened.source(), bitmap, bitsPerPixel, order,
                          requestFrom(options, order, opened.loadFlags()), info);
}

int loadMemory(const unsigned char *buffer, struct_TK_Bitmap *bitmap, uint32_t structSize,
               int32_t bitsPerPixel, int32_t order, int32_t bufferSize,
               struct_load_options *options, struct_file_information *info) {
    if (!bitmap || !buffer || bufferSize <= 0) return TK_ERR_INVALID_PARAM;
    if (structSize != sizeof(struct_TK_Bitmap)) return TK_ERR_STRUCT_SIZE;
    if (info && info->uStructSize != sizeof(struct_file_information)) return TK_ERR_STRUCT_SIZE;
    if (!isLoadDepth(bitsPerPixel) || order < TK_ORDER_RGB || order > TK_ORDER_GRAY)
        return TK_ERR_INVALID_PARAM;
    if (int status = checkOptions(options); status != TK_SUCCESS) return status;
    MemorySource source(ByteSpan{buffer, size_t(bufferSize)});
    return loadFromSource(source, bitmap, bitsPerPixel, order, requestFrom(options, order), info);
}

int saveFile(const unsigned short *path, struct_TK_Bitmap *bitmap, int32_t format,
             int32_t bitsPerPixel, int32_t qualityFactor, void * /*saveOptions*/) {
    if (!bitmap || !path) return TK_ERR_INVALID_PARAM;
    std::vector<uint8_t> bytes;
    const int status = encodePicture(bitmap, format, bitsPerPixel, qualityFactor, bytes);
    if (status != TK_SUCCESS) return status;
    return replaceFile(path, bytes);
}

int saveMemory(HGLOBAL *memory, struct_TK_Bitmap *bitmap, int32_t format, int32_t bitsPerPixel,
               int32_t qualityFactor, uint32_t *size, void * /*saveOptions*/) {
    if (!memory || !size || !bitmap) return TK_ERR_INVALID_PARAM;
    *memory = nullptr;
    *size = 0;
    std::vector<uint8_t> bytes;
    const int status = encodePicture(bitmap, format, bitsPerPixel, qualityFactor, bytes);
    if (status != TK_SUCCESS) return status;
    if (bytes.size() > UINT32_MAX) return TK_ERR_NO_MEMORY;
    // One block holding the whole file; the caller owns it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!block) return TK_ERR_NO_MEMORY;
    void *address = GlobalLock(block);
    if (!address) {
        GlobalFree(block);
        return TK_ERR_NO_MEMORY;
    }
    std::memcpy(address, bytes.data(), bytes.size());
    GlobalUnlock(block);
    *memory = block;
    *size = uint32_t(bytes.size());
    return TK_SUCCESS;
}

}  // namespace tk
