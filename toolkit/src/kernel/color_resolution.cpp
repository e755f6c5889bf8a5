// Kernel module: changing a bitmap's number of bits per pixel.
#include "kernel/handle_checks.h"
#include "kernel/kernel_operations.h"
#include "kernel/pixel_convert.h"
#include "kernel/pixel_rows.h"
#include "picture_depths.h"

namespace tk {

namespace {

enum : uint32_t {
    kOptimizedPalette = 0x2,   // the palette is chosen from the picture's own colours
    kErrorDiffusion = 0x10000  // Floyd-Steinberg error diffusion onto that palette
};

bool isGrayPicture(const struct_TK_Bitmap *bitmap) { return bitmap->Order == TK_ORDER_GRAY; }

// The colour order of the converted picture: gray pictures stay gray where
// the depth can be gray, colour pictures keep their channel order.
int32_t orderFor(const struct_TK_Bitmap *src, int32_t bitsPerPixel) {
    if (isGrayPicture(src)) return bitsPerPixel <= 16 ? TK_ORDER_GRAY : TK_ORDER_BGR;
    if (!isPaletteDepth(src->BitsPerPixel) && src->Order == TK_ORDER_RGB) return TK_ORDER_RGB;
    return TK_ORDER_BGR;
}

}  // namespace

int changeColorResolution(struct_TK_Bitmap *src, struct_TK_Bitmap *dst, uint32_t structSize,
                          int32_t bitsPerPixel, uint32_t flags, const RGBQUAD *palette,
                          HPALETTE paletteHandle, uint32_t colorCount, TK_ProgressCallback progress,
                          void *userData) {
    if (!dst) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    MemoryRef memory;
    const int status = requireBitmap(src, &memory);
    if (status != TK_SUCCESS) return status;
    if (!PictureDepths::isPicture(bitsPerPixel)) return TK_ERR_INVALID_PARAM;
    if (flags & ~uint32_t(kOptimizedPalette | kErrorDiffusion)) return TK_ERR_INVALID_PARAM;
    // Palettes come from the picture only, and the conversion is one step
    // with no progress to report on the way (so user data has no use).
    (void)userData;
    if (palette || paletteHandle || colorCount || progress) return TK_ERR_INVALID_PARAM;
    // Reducing colour pictures to a palette is done one way: an optimized
    // palette with error diffusion. Gray pictures get a gray ramp.
    const bool needsPalette = isPaletteDepth(bitsPerPixel) && !isGrayPicture(src);
    if (needsPalette && flags != (kOptimizedPalette | kErrorDiffusion)) return TK_ERR_INVALID_PARAM;
    // In place when src is dst; otherwise dst receives a new bitmap.
    return convertBitmap(dst, src, bitsPerPixel, orderFor(src, bitsPerPixel));
}

}  // namespace tk
