// Loading a picture at a requested size, and converting a file into a
// resized copy in another format.
//
// Formats that can reduce while decoding (JPEG in the inverse DCT, WebP in
// its decoder) produce the smallest reduced picture that still covers the
// size asked for, PNG averages its rows by boxes as they are decoded, and
// only that is resized the rest of the way, once: a 24-megapixel photo made
// into a thumbnail never has its full-size pixels in memory.
#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "file/codecs/codec.h"
#include "file/exif_orientation.h"
#include "file/file_bytes.h"
#include "file/file_info.h"
#include "file/file_operations.h"
#include "file/load_pipeline.h"
#include "file/picture_encode.h"
#include "file/source.h"
#include "kernel/bitmap_store.h"
#include "kernel/frame_list.h"
#include "kernel/kernel_operations.h"
#include "kernel/scale.h"
#include "ops/colour_profile.h"
#include "processing/processing_operations.h"

namespace tk {

namespace {

// A thumbnail is reduced with the Lanczos filter, widened by the shrink:
// after the decoder's own reduction (by steps of an eighth for JPEG, to at
// least half as much again as the size wanted) what is left is a reduction
// by less than three, where an area average blurs more than it needs to and
// a wider filter keeps the detail.
constexpr uint32_t kThumbnailResize = TK_RESIZE_LANCZOS;

// The depths a picture may be written at when its format cannot hold its
// own, nearest first: alpha and 16-bit samples are kept as far as the
// format goes, and a reduction to a palette comes last.
std::span<const int32_t> nearerDepths(int32_t own) {
    static constexpr int32_t k64[] = {64, 32, 48, 24, 8};
    static constexpr int32_t k48[] = {48, 24, 64, 32, 8};
    static constexpr int32_t k32[] = {32, 24, 64, 8};
    static constexpr int32_t k24[] = {24, 32, 48, 8};
    static constexpr int32_t k16[] = {16, 8, 48, 24};
    static constexpr int32_t kFewer[] = {8, 24, 32};  // palette and gray pictures
    switch (own) {
        case 64:
            return k64;
        case 48:
            return k48;
        case 32:
            return k32;
        case 24:
            return k24;
        case 16:
            return k16;
        default:
            return kFewer;
    }
}

// Depth 0 asks for the picture's own depth where the format holds it, else
// the nearest the format does hold: a PNG with alpha becomes a 24-bit JPEG,
// a 16-bit one a 32-bit WebP. A colour palette picture is never written at
// a depth its format holds as gray only (JPEG at 8 bits): it goes at 24.
int32_t depthToWrite(int32_t format, const struct_TK_Bitmap &picture) {
    const int32_t own = picture.BitsPerPixel;
    const Codec *codec = codecForFormat(format);
    if (!codec) return own;
    const bool colourPalette = own <= 8 && picture.Order != TK_ORDER_GRAY;
    const auto holds = [&](int32_t depth) {
        if (!codec->writeDepths.has(depth)) return false;
        return !(colourPalette && depth <= 8 && codec->grayWriteDepths.has(depth));
    };
    if (holds(own)) return own;
    for (int32_t depth : nearerDepths(own))
        if (holds(depth)) return depth;
    return own;
}

// The profile of the source when a conversion into `format` may carry it
// along in place of converting the colours: asked for by the request, into
// a format whose writer embeds a profile (the formats that hold one). Empty
// otherwise. Whether it describes the colours of the picture loaded (a CMYK
// file's profile does not) is told after the load.
std::vector<uint8_t> profileToKeep(Source &source, const DecodeRequest &request, int32_t format) {
    std::vector<uint8_t> profile;
    if (!request.asShown || !request.keepProfile) return profile;
    const Codec *writer = codecForFormat(format);
    if (!writer || !writer->save || !writer->readIccProfile) return profile;
    int status = TK_SUCCESS;
    const Codec *reader = codecOfSource(source, &status);
    if (!reader || !reader->readIccProfile ||
        reader->readIccProfile(source, &profile) != TK_SUCCESS)
        profile.clear();
    return profile;
}

// A picture with alpha written at a depth without it is laid over white, as
// a page shows it, rather than losing its alpha (which shows the colours
// under clear pixels: black, often). The white picture takes its place.
int layOverWhite(struct_TK_Bitmap *picture) {
    const int32_t depth = picture->BitsPerPixel == 64 ? 48 : 24;
    struct_TK_Bitmap flat;
    std::memset(&flat, 0, sizeof(flat));
    initBitmapHandle(&flat, sizeof(flat), 1, 1, 1);
    int status = createBitmap(&flat, sizeof(flat), 1, picture->Width, picture->Height, depth,
                              picture->Order, nullptr, TK_TOP_LEFT, nullptr, 0);
    if (status == TK_SUCCESS) status = fillBitmap(&flat, RGB(255, 255, 255));
    if (status == TK_SUCCESS)
        status = blendBitmaps(&flat, 0, 0, picture->Width, picture->Height, picture, 0, 0,
                              255 | TK_BLEND_BY_ALPHA);
    if (status != TK_SUCCESS) {
        release(&flat);
        return status;
    }
    flat.XResolution = picture->XResolution;
    flat.YResolution = picture->YResolution;
    release(picture);
    *picture = flat;
    return TK_SUCCESS;
}

// Multiplies the colours of a picture with alpha by their alpha, or
// (`undo`) divides them by it again.
template <class Sample>
void weighColoursByAlpha(const struct_TK_Bitmap &picture, BitmapMemory *memory, bool undo) {
    constexpr uint32_t kMax = std::numeric_limits<Sample>::max();
    for (int32_t y = 0; y < picture.Height; ++y) {
        Sample *p = reinterpret_cast<Sample *>(displayRow(&picture, memory, y));
        for (int32_t x = 0; x < picture.Width; ++x, p += 4) {
            const uint32_t alpha = p[3];
            if (alpha == kMax) continue;
            for (int c = 0; c < 3; ++c) {
                const uint32_t colour = p[c];
                if (!undo)
                    p[c] = Sample((colour * alpha + kMax / 2) / kMax);
                else
                    p[c] = alpha == 0 ? Sample(0)
                                      : Sample(std::min(kMax, (colour * kMax + alpha / 2) / alpha));
            }
        }
    }
}

void weighColoursByAlpha(const struct_TK_Bitmap &picture, bool undo) {
    const MemoryRef memory = resolve(&picture);
    if (!memory) return;
    if (picture.BitsPerPixel == 32) weighColoursByAlpha<uint8_t>(picture, memory, undo);
    if (picture.BitsPerPixel == 64) weighColoursByAlpha<uint16_t>(picture, memory, undo);
}

// Resizes the decoded picture to the size asked for. A picture with alpha
// is resized with its colours weighted by it, as they show: a clear pixel's
// colour (black, mostly) then never darkens or tints the edge of an opaque
// area beside it.
int resizeDecoded(struct_TK_Bitmap *picture, int32_t width, int32_t height, uint32_t mode) {
    const bool alpha = picture->BitsPerPixel == 32 || picture->BitsPerPixel == 64;
    if (alpha) weighColoursByAlpha(*picture, false);
    const int status = resizeBitmap(picture, width, height, mode);
    if (alpha) weighColoursByAlpha(*picture, true);
    return status;
}

// Loads the picture of an open file at the size asked for (0 x 0: its own).
int loadSizedFromSource(Source &source, struct_TK_Bitmap *bitmap, int32_t width, int32_t height,
                        int32_t bitsPerPixel, uint32_t flags, int32_t order,
                        const DecodeRequest &request, struct_file_information *info) {
    struct_TK_Bitmap decoded;
    std::memset(&decoded, 0, sizeof(decoded));
    initBitmapHandle(&decoded, sizeof(decoded), 1, 1, 1);
    SizeWanted size{width, height};
    // The full-size picture stays reserved in the memory budget until it is
    // reduced; the reduced one the caller takes is its own.
    MemoryReservation reservation;
    DecodeRequest reserved = request;
    reserved.reservation = &reservation;
    const int status = loadFromSource(source, &decoded, bitsPerPixel, order, reserved, info, &size);
    if (status != TK_SUCCESS && status != TK_ERR_INCOMPLETE) {
        release(&decoded);
        return status;
    }
    if (decoded.Width != size.width || decoded.Height != size.height) {
        if (int resized = resizeDecoded(&decoded, size.width, size.height, flags);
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

// What the file holds beside its pixels that a converted file carries: the
// Exif block. A block that cannot be read is left out; the picture is
// still converted.
void readMetadata(Source &source, PictureMetadata *metadata) {
    int status = TK_SUCCESS;
    const Codec *codec = codecOfSource(source, &status);
    if (!codec || !codec->readExif) return;
    if (codec->readExif(source, &metadata->exif) != TK_SUCCESS) metadata->exif.clear();
}

// The number of frames of the open file (1 when it cannot tell).
int32_t frameCountOf(Source &source) {
    int status = TK_SUCCESS;
    const Codec *codec = codecOfSource(source, &status);
    if (!codec || !codec->loadFrames) return 1;
    DecodeRequest request;
    request.countFrames = true;
    ImageInfo image;
    if (withSourceError(source, codec->readInfo(source, request, &image)) != TK_SUCCESS) return 1;
    return image.frameCount;
}

// Writes every frame of the open file into one animated file.
int convertFrames(Source &source, const unsigned short *destination, int32_t format,
                  int32_t qualityFactor, const PictureMetadata &metadata,
                  struct_file_information *info) {
    std::shared_ptr<FrameList> frames;
    const Codec *codec = nullptr;
    ImageInfo image;
    int status = loadFramesFromSource(source, TK_ORDER_BGR, true, &frames, &codec, &image);
    if (status != TK_SUCCESS) return status;
    image.frameCount = int32_t(frames->frameCount());
    if (info) fillInfo(*codec, image, source.sizeSeen(), info);
    std::vector<uint8_t> bytes;
    status = encodeFrames(*frames, format, qualityFactor, &metadata, bytes);
    if (status != TK_SUCCESS) return status;
    return replaceFile(destination, bytes);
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
    return loadSizedFromSource(opened.source(), bitmap, width, height, bitsPerPixel, flags, order,
                               requestFrom(options, order, opened.loadFlags()), info);
}

// The file-to-file road: the picture at the size asked for, at its own depth
// where the format holds it (else the nearest it does), with its Exif block;
// at its own size, every frame of an animation where the format holds
// frames. A sized conversion (a thumbnail) is one picture, the first frame.
int convertFile(const unsigned short *source, const unsigned short *destination, int32_t format,
                int32_t width, int32_t height, int32_t bitsPerPixel, int32_t qualityFactor,
                struct_load_options *loadOptions, void * /*saveOptions*/,
                struct_file_information *info) {
    if (!source || !destination || width < 0 || height < 0) return TK_ERR_INVALID_PARAM;
    if (info && info->uStructSize != sizeof(struct_file_information)) return TK_ERR_STRUCT_SIZE;
    if (int status = checkOptions(loadOptions); status != TK_SUCCESS) return status;
    // The record holds the source's facts once it has been read, and
    // nothing of an earlier file before: a caller tells by its format
    // whether a failure came before the source was read or after.
    if (info) {
        std::memset(info, 0, sizeof(*info));
        info->uStructSize = sizeof(*info);
    }
    PathSource opened;
    if (int status = opened.open(source, loadOptions); status != TK_SUCCESS) return status;
    Source &input = opened.source();
    // A converted file is made for a person to look at: its pixels are
    // upright (and in sRGB, unless its profile goes along), whatever the
    // caller's options ask besides.
    DecodeRequest request =
        requestFrom(loadOptions, TK_ORDER_BGR, opened.loadFlags() | TK_LOAD_AS_SHOWN);
    // A conversion at the picture's own size keeps its Exif block, which
    // then says the pixels are upright; a thumbnail carries none (its
    // camera data would outweigh its pixels).
    PictureMetadata metadata;
    if (width == 0 && height == 0) {
        readMetadata(input, &metadata);
        if (!metadata.exif.empty() && !exifWithOrientationOne(metadata.exif)) metadata.exif.clear();
    }

    const Format *written = formatForCode(format);
    const bool everyFrame =
        width == 0 && height == 0 && written && written->writesFrames && bitsPerPixel == 0;
    // Frames are counted where they may all be written, or where the
    // options ask for the count (a caller saying what was left out).
    const bool countAsked = loadOptions && (loadOptions->Flags & TK_LOAD_COUNT_FRAMES) != 0;
    const int32_t frameCount = everyFrame || countAsked ? frameCountOf(input) : 1;
    if (everyFrame && frameCount > 1)
        return convertFrames(input, destination, format, qualityFactor, metadata, info);

    // Colours stay as stored only where the profile goes along with them;
    // everywhere else the load brings them into sRGB.
    metadata.iccProfile = profileToKeep(input, request, format);
    if (metadata.iccProfile.empty()) request.keepProfile = false;
    struct_TK_Bitmap picture;
    std::memset(&picture, 0, sizeof(picture));
    initBitmapHandle(&picture, sizeof(picture), 1, 1, 1);
    int status = loadSizedFromSource(input, &picture, width, height, 0, kThumbnailResize,
                                     TK_ORDER_BGR, request, info);
    if (info && status == TK_SUCCESS) info->TotalPages = frameCount;
    // A picture cut short is not written out as if it were whole.
    if (status == TK_SUCCESS) {
        const int32_t depth = bitsPerPixel ? bitsPerPixel : depthToWrite(format, picture);
        const bool alphaDropped = (picture.BitsPerPixel == 32 || picture.BitsPerPixel == 64) &&
                                  depth != 32 && depth != 64;
        if (alphaDropped) status = layOverWhite(&picture);
    }
    if (status == TK_SUCCESS) {
        const int32_t depth = bitsPerPixel ? bitsPerPixel : depthToWrite(format, picture);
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
