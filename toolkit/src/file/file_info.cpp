/*
 * Turns what a codec reported about a picture into the caller's information record. fillInfo wipes
 * and rewrites the whole record, so fillOrientation has to run after it and works from the Width
 * and Height it stored.
 */
#include "file/file_info.h"

#include <cstring>

#include "kernel/bitmap_store.h"

namespace tk {

void fillInfo(const Codec &codec, const ImageInfo &image, size_t fileSize,
              struct_file_information *info) {
    std::memset(info, 0, sizeof(*info));
    info->uStructSize = sizeof(*info);
    info->Format = codec.format;
    info->Width = image.width;
    info->Height = image.height;
    info->BitsPerPixel = image.bitsPerPixel;
    const size_t stride = rowStride(image.width, image.bitsPerPixel);
    info->BytesPerLine = int32_t(stride);
    // Multiplied in 64 bits and capped at INT32_MAX, with a negative height counted as 0 rows, so
    // the signed field cannot wrap.
    const uint64_t memory = uint64_t(stride) * uint64_t(image.height > 0 ? image.height : 0);
    info->SizeMem = memory > INT32_MAX ? INT32_MAX : int32_t(memory);
    info->SizeDisk = fileSize > INT32_MAX ? INT32_MAX : int32_t(fileSize);
    info->Order = image.order;
    info->ViewPerspective = TK_TOP_LEFT;
    info->PageNumber = 1;
    info->TotalPages = image.frameCount > 0 ? image.frameCount : 1;
    info->Flags = image.flags;
    info->BackgroundColor = image.background;
    info->XResolution = image.xResolution;
    info->YResolution = image.yResolution;
    // The zeroed record and the byte held back keep a shortened name zero-terminated.
    std::strncpy(info->FormatName, tk_format_name(codec.format), sizeof(info->FormatName) - 1);
    if (image.compression)
        std::strncpy(info->Compression, image.compression, sizeof(info->Compression) - 1);
}

void fillOrientation(const PictureOrientation &orientation, struct_file_information *info) {
    info->Orientation = orientation.declared;
    // Follows the turn to apply, not the declared one: 4000 x 3000 becomes 3000 x 4000 when sides
    // swap.
    const bool swap = orientationSwapsSides(orientation.toApply);
    info->ShownWidth = swap ? info->Height : info->Width;
    info->ShownHeight = swap ? info->Width : info->Height;
}

}  // namespace tk
