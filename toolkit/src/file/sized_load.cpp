// Loading a picture at a requested size, and converting a file into a
// resized copy in another format.
//
// Formats that can reduce while decoding (JPEG in the inverse DCT, WebP in
// its decoder) produce the smallest reduced picture that still covers the
// size asked for, and only that is resized the rest of the way: a
// 24-megapixel photo made into a thumbnail never has its full-size pixels in
// memory.
#include <algorithm>
#include <cstring>

#include "file/codecs/codec.h"
#include "file/file_bytes.h"
#include "file/file_operations.h"
#include "file/load_pipeline.h"
#include "file/picture_encode.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/kernel_operations.h"
#include "kernel/scale.h"
#include "ops/colour_profile.h"

namespace tk {

namespace {

constexpr uint32_t kResample = 2;

// Depth 0 asks for the picture's own depth where the format holds it, else
// the nearest the format does hold: a PNG with alpha becomes a 24-bit JPEG.
int32_t depthToWrite(int32_t format, int32_t own) {
    const Codec *codec = codecForFormat(format);
    if (!codec || codec->writeDepths.has(own)) return own;
    for (int32_t depth : {24, 32, 8})
        if (codec->writeDepths.has(depth)) return depth;
    return own;
}

// The profile of the source when a conversion into `format` may carry it
// along in place of converting the colours: asked for by the options, into
// a format whose writer embeds a profile (the formats that hold one).
// Empty otherwise. Whether it describes the colours of the picture loaded
// (a CMYK file's profile does not) is told after the load.
std::vector<uint8_t> profileToKeep(const unsigned short *path, const struct_load_options *options,
                                   int32_t format) {
    std::vector<uint8_t> profile;
    const uint32_t keep = TK_LOAD_AS_SHOWN | TK_LOAD_KEEP_PROFILE;
    if (!options || (options->Flags & keep) != keep) return profile;
    const Codec *writer = codecForFormat(format);
    if (!writer || !writer->save || !writer->readIccProfile) return profile;
    PathSource opened;
    if (opened.open(path, options) != TK_SUCCESS) return profile;
    int status = TK_SUCCESS;
    const Codec *reader = codecOfSource(opened.source(), &status);
    if (!reader || !reader->readIccProfile ||
        reader->readIccProfile(opened.source(), &profile) != TK_SUCCESS)
        profile.clear();
    return profile;
}

}  // namespace

int loadFileSized(const unsigned short *path, struct_TK_Bitmap *bitmap, uint32_t structSize,
                  int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t flags,
                  int32_t order, struct_load_options *options, struct_file_information *info) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (structSize != sizeof(struct_TK_Bitmap)) return TK_ERR_STRUCT_SIZE;
    if (info && info->uStructSize != sizeof(struct_file_information)) return TK_ERR_STRUCT_SIZE;
    ScaleMode scaleMode;
    if (width < 0 || height < 0 || !scaleModeFromResizeMode(flags, &scaleMode) ||
        !isLoadDepth(bitsPerPixel) || order < TK_ORDER_RGB || order > TK_ORDER_GRAY)
        return TK_ERR_INVALID_PARAM;
    if (int status = checkOptions(options); status != TK_SUCCESS) return status;
    PathSource opened;
    if (int status = opened.open(path, options); status != TK_SUCCESS) return status;

    struct_TK_Bitmap decoded;
    std::memset(&decoded, 0, sizeof(decoded));
    initBitmapHandle(&decoded, sizeof(decoded), 1, 1, 1);
    SizeWanted size{width, height};
    const int status = loadFromSource(opened.source(), &decoded, bitsPerPixel, order,
                                      requestFrom(options, order), info, &size);
    if (status != TK_SUCCESS && status != TK_ERR_INCOMPLETE) {
        release(&decoded);
        return status;
    }
    if (decoded.Width != size.width || decoded.Height != size.height) {
        if (int resized = resizeBitmap(&decoded, size.width, size.height, flags);
            resized != TK_SUCCESS) {
            release(&decoded);
            return resized;
        }
    }
    // The caller's handle takes over the new picture; what it held is freed.
    release(bitmap);
    *bitmap = decoded;
    return status;
}

int convertFile(const unsigned short *source, const unsigned short *destination, int32_t format,
                int32_t width, int32_t height, int32_t bitsPerPixel, int32_t qualityFactor,
                struct_load_options *loadOptions, void * /*saveOptions*/,
                struct_file_information *info) {
    if (!source || !destination) return TK_ERR_INVALID_PARAM;
    if (int status = checkOptions(loadOptions); status != TK_SUCCESS) return status;
    // Colours stay as stored only where the profile goes along with them;
    // everywhere else the load brings them into sRGB.
    PictureMetadata metadata;
    metadata.iccProfile = profileToKeep(source, loadOptions, format);
    struct_load_options options;
    if (loadOptions) {
        options = *loadOptions;
        if (metadata.iccProfile.empty()) options.Flags &= ~uint32_t(TK_LOAD_KEEP_PROFILE);
    }
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    initBitmapHandle(&picture, sizeof(picture), 1, 1, 1);
    int status = loadFileSized(source, &picture, sizeof(picture), width, height, 0, kResample,
                               TK_ORDER_BGR, loadOptions ? &options : nullptr, info);
    // A picture cut short is not written out as if it were whole.
    if (status == TK_SUCCESS) {
        const int32_t depth =
            bitsPerPixel ? bitsPerPixel : depthToWrite(format, picture.BitsPerPixel);
        if (!profileDescribes(metadata.iccProfile, depth, picture.Order))
            metadata.iccProfile.clear();
        std::vector<uint8_t> bytes;
        status = encodePicture(&picture, format, depth, qualityFactor, bytes, &metadata);
        if (status == TK_SUCCESS) status = replaceFile(destination, bytes);
    }
    release(&picture);
    return status;
}

}  // namespace tk
