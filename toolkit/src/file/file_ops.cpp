// The file module: information reads, loads from files and memory, saves,
// and the default load options. Every format goes through the codec registry.
#include <algorithm>
#include <cstring>

#include "file/codecs/codec.h"
#include "file/file_bytes.h"
#include "file/file_info.h"
#include "file/file_operations.h"
#include "file/file_source.h"
#include "file/load_pipeline.h"
#include "file/picture_encode.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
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

DecodeRequest requestFrom(const struct_load_options *options, int32_t order) {
    DecodeRequest request;
    request.countFrames = options && (options->Flags & TK_LOAD_COUNT_FRAMES) != 0;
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

// Decodes the first frame of `bytes` at the file's own depth into
// `decoded`, a fresh handle. It holds the picture after TK_SUCCESS and the
// rows decoded so far after TK_ERR_INCOMPLETE; after anything else it holds
// nothing.
int decodePicture(const Codec &codec, ByteSpan bytes, const DecodeRequest &request,
                  struct_TK_Bitmap *decoded, ImageInfo *image) {
    initBitmapHandle(decoded, sizeof(*decoded), 1, 1, 1);
    BitmapSink sink(decoded);
    *image = ImageInfo{};
    const int status = codec.load(bytes, request, sink, image);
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

// Reading files as far as needed. The first bytes read of a file hold the
// header of nearly every picture; a header that runs past them (a large
// block of metadata before the picture) is read in steps eight times larger.
constexpr uint64_t kHeaderBytes = uint64_t(64) << 10;
constexpr uint64_t kGrowth = 8;
constexpr uint64_t kWholeFile = UINT64_MAX;

uint64_t grown(uint64_t held) { return held > kWholeFile / kGrowth ? kWholeFile : held * kGrowth; }

// Reads the header of the file's picture from as few of its first bytes as
// it needs. More is read only when the codec finds the bytes held end too
// soon, or when frames are counted in a format whose frames spread over the
// whole file. *found is the file's codec, or null when none knows its first
// bytes.
int readHeader(FileSource &source, const DecodeRequest &request, const Codec **found,
               ImageInfo *image) {
    *found = nullptr;
    int status = source.require(kHeaderBytes);
    if (status != TK_SUCCESS) return status;
    const Codec *codec = findCodec(source.bytes());
    if (!codec) return TK_ERR_FILE_FORMAT;
    *found = codec;
    for (;;) {
        *image = ImageInfo{};
        status = codec->readInfo(source.bytes(), request, image);
        if (source.whole()) return status;
        uint64_t more;
        if (status == TK_ERR_INCOMPLETE)
            more = grown(source.bytes().size);
        else if (status == TK_SUCCESS && request.countFrames && codec->framesSpanFile)
            more = kWholeFile;
        else
            return status;
        if (int read = source.require(more); read != TK_SUCCESS) return read;
    }
}

// The bytes a load reads at first: beyond the header, room for the picture
// at its own depth twice over (compressed data that grew, metadata between
// the header and the picture). A load that finds them too few reads more.
uint64_t firstLoadBytes(const ImageInfo &image, uint64_t held) {
    const uint64_t picture =
        uint64_t(rowStride(image.width, image.bitsPerPixel)) * uint64_t(std::max(image.height, 0));
    return held + 2 * picture + (uint64_t(1) << 20);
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

int loadFromSource(FileSource &source, struct_TK_Bitmap *bitmap, int32_t bitsPerPixel,
                   int32_t order, DecodeRequest request, struct_file_information *info,
                   SizeWanted *size) {
    DecodeRequest headerRequest = request;
    headerRequest.countFrames = false;
    const Codec *codec = nullptr;
    ImageInfo image;
    const int headerStatus = readHeader(source, headerRequest, &codec, &image);
    if (!codec) return headerStatus;
    if (size && headerStatus == TK_SUCCESS) {
        // Decoders that can reduce while decoding stop at the smallest
        // reduction that still covers the size asked for.
        sizeWithProportions(image.width, image.height, size);
        if (int status = checkDimensions(size->width, size->height, 32); status != TK_SUCCESS)
            return status;
        request.reduceToWidth = size->width;
        request.reduceToHeight = size->height;
    }

    uint64_t wanted = source.bytes().size;
    if (headerStatus == TK_SUCCESS) wanted = firstLoadBytes(image, wanted);
    if (request.countFrames && codec->framesSpanFile) wanted = kWholeFile;
    for (;;) {
        if (int read = source.require(wanted); read != TK_SUCCESS) return read;
        struct_TK_Bitmap decoded;
        const int status = decodePicture(*codec, source.bytes(), request, &decoded, &image);
        if (status == TK_ERR_INCOMPLETE && !source.whole()) {
            release(&decoded);
            wanted = grown(source.bytes().size);
            continue;
        }
        return deliverPicture(&decoded, status, *codec, image, source.fileSize(), bitsPerPixel,
                              order, bitmap, info);
    }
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
    FileSource source;
    if (int status = source.open(path); status != TK_SUCCESS) return status;
    const Codec *codec = nullptr;
    ImageInfo image;
    const int status = readHeader(source, requestFrom(options, TK_ORDER_BGR), &codec, &image);
    if (status != TK_SUCCESS) return status;
    fillInfo(*codec, image, source.fileSize(), info);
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
    FileSource source;
    if (int status = source.open(path); status != TK_SUCCESS) return status;
    return loadFromSource(source, bitmap, bitsPerPixel, order, requestFrom(options, order), info);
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
    const ByteSpan bytes{buffer, size_t(bufferSize)};
    const Codec *codec = findCodec(bytes);
    if (!codec) return TK_ERR_FILE_FORMAT;
    struct_TK_Bitmap decoded;
    ImageInfo image;
    const int status = decodePicture(*codec, bytes, requestFrom(options, order), &decoded, &image);
    return deliverPicture(&decoded, status, *codec, image, bytes.size, bitsPerPixel, order, bitmap,
                          info);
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
