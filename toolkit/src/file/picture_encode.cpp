#include "file/picture_encode.h"

#include "file/codecs/codec.h"
#include "kernel/handle_checks.h"
#include "kernel/pixel_convert.h"
#include "kernel/quantize.h"

namespace tk {

namespace {

// Two bits per pixel is a file depth only: the picture goes to 8-bit
// indices into at most four colours, which the writer packs.
constexpr int32_t kTwoBits = 2;

int reduceToFourColors(const struct_TK_Bitmap *src, BitmapMemory *srcMemory,
                       struct_TK_Bitmap *out) {
    const ChosenPalette palette = choosePalette(src, srcMemory, 4);
    const int status = allocate(out, src->Width, src->Height, 8, TK_ORDER_BGR, TK_TOP_LEFT,
                                palette.colors.data(), uint32_t(palette.colors.size()));
    if (status != TK_SUCCESS) return status;
    MemoryRef memory = resolve(out);
    if (!memory) return TK_FAILURE;
    mapToPalette(src, srcMemory, palette, out, memory);
    return TK_SUCCESS;
}

// What the writer's row function reads: the memory is resolved once, not
// for every row.
struct RowAccess {
    const struct_TK_Bitmap *bitmap;
    BitmapMemory *memory;
};

const uint8_t *rowOfBitmap(const void *context, int32_t y) {
    const auto *access = static_cast<const RowAccess *>(context);
    return displayRow(access->bitmap, access->memory, y);
}

// A bitmap freed when the encoding is over.
struct ScratchBitmap {
    struct_TK_Bitmap handle{};
    ~ScratchBitmap() { release(&handle); }
};

}  // namespace

int encodePicture(const struct_TK_Bitmap *bitmap, int32_t format, int32_t bitsPerPixel,
                  int32_t qualityFactor, std::vector<uint8_t> &bytes,
                  const PictureMetadata *metadata) {
    MemoryRef memory;
    const int checked = requireBitmap(bitmap, &memory);
    if (checked != TK_SUCCESS) return checked;
    const Codec *codec = codecForFormat(format);
    if (!codec) return TK_ERR_FILE_FORMAT;
    const int32_t depth = bitsPerPixel == 0 ? bitmap->BitsPerPixel : bitsPerPixel;
    // A format the toolkit reads but does not write cannot be written at any
    // depth.
    if (!codec->save || !codec->writeDepths.has(depth)) return TK_ERR_BPP;

    // Writers take the picture as displayed, top row first, in any of its
    // stored orders; only a change of depth makes a converted copy.
    ScratchBitmap converted;
    const struct_TK_Bitmap *source = bitmap;
    if (depth == kTwoBits) {
        const int status = reduceToFourColors(bitmap, memory, &converted.handle);
        if (status != TK_SUCCESS) return status;
        source = &converted.handle;
    } else if (depth != bitmap->BitsPerPixel) {
        const bool gray = bitmap->Order == TK_ORDER_GRAY && depth <= 16;
        const int status =
            convertBitmap(&converted.handle, bitmap, depth, gray ? TK_ORDER_GRAY : TK_ORDER_BGR);
        if (status != TK_SUCCESS) return status;
        source = &converted.handle;
    }
    MemoryRef sourceMemory = resolve(source);
    if (!sourceMemory) return TK_FAILURE;
    const RowAccess access{source, sourceMemory};
    const EncodeSource encode{source, &rowOfBitmap, &access, sourceMemory->palette.data(),
                              metadata};
    return codec->save(encode, depth, qualityFactor, format, bytes);
}

}  // namespace tk
