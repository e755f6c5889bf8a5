// The file module: information reads, loads from files and memory, saves,
// and the default load options. Every format goes through the codec registry.
#include <cstring>

#include "file/codecs/codec.h"
#include "file/file_bytes.h"
#include "file/file_info.h"
#include "file/file_operations.h"
#include "file/picture_encode.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "picture_depths.h"
#include "win_kernel.h"

namespace tk {

namespace {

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

int readInfoFromBytes(ByteSpan bytes, struct_file_information *info,
                      const struct_load_options *options) {
    const Codec *codec = findCodec(bytes);
    if (!codec) return TK_ERR_FILE_FORMAT;
    ImageInfo image;
    const int status = codec->readInfo(bytes, requestFrom(options, TK_ORDER_BGR), &image);
    if (status != TK_SUCCESS) return status;
    fillInfo(*codec, image, bytes.size, info);
    return TK_SUCCESS;
}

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

int loadFromBytes(ByteSpan bytes, struct_TK_Bitmap *bitmap, int32_t bitsPerPixel, int32_t order,
                  const struct_load_options *options, struct_file_information *info) {
    const Codec *codec = findCodec(bytes);
    if (!codec) return TK_ERR_FILE_FORMAT;

    struct_TK_Bitmap decoded;
    initBitmapHandle(&decoded, sizeof(decoded), 1, 1, 1);
    BitmapSink sink(&decoded);
    ImageInfo image;
    int status = codec->load(bytes, requestFrom(options, order), sink, &image);
    if (!resolve(&decoded)) {
        // Nothing was decoded: the caller's bitmap stays as it was.
        return status == TK_SUCCESS ? TK_FAILURE : status;
    }
    if (status != TK_SUCCESS && status != TK_ERR_INCOMPLETE) {
        release(&decoded);
        return status;
    }
    if (!matchesRequest(decoded, bitsPerPixel, order)) {
        const int converted = convertToRequest(&decoded, bitsPerPixel, order);
        if (converted != TK_SUCCESS) {
            release(&decoded);
            return converted;
        }
    }
    decoded.BackgroundColor = image.background;
    decoded.XResolution = image.xResolution;
    decoded.YResolution = image.yResolution;
    // The caller's handle takes over the new picture; what it held is freed.
    release(bitmap);
    *bitmap = decoded;
    if (info) fillInfo(*codec, image, bytes.size, info);
    return status;
}

}  // namespace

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
    FileBytes file;
    if (int status = readWholeFile(path, file); status != TK_SUCCESS) return status;
    return readInfoFromBytes(ByteSpan{file.data(), file.size()}, info, options);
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
    FileBytes file;
    if (int status = readWholeFile(path, file); status != TK_SUCCESS) return status;
    return loadFromBytes(ByteSpan{file.data(), file.size()}, bitmap, bitsPerPixel, order, options,
                         info);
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
    return loadFromBytes(ByteSpan{buffer, size_t(bufferSize)}, bitmap, bitsPerPixel, order, options,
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
