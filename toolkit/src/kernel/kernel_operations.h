// The toolkit's real kernel module: bitmaps (kernel_ops.cpp, kernel_copy.cpp,
// resize.cpp, combine.cpp, geometry_ops.cpp, color_resolution.cpp).
// The binding table (binding.cpp) points at these; library code reaches
// them only through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

int beginAccess(struct_TK_Bitmap *bitmap);
int endAccess(struct_TK_Bitmap *bitmap);
int copyImageData(struct_TK_Bitmap *dst, struct_TK_Bitmap *src);
int copyRect(struct_TK_Bitmap *dst, struct_TK_Bitmap *src, uint32_t structSize, int32_t left,
             int32_t top, int32_t width, int32_t height);
int createBitmap(struct_TK_Bitmap *bitmap, uint32_t structSize, uint32_t memoryKind, int32_t width,
                 int32_t height, int32_t bitsPerPixel, int32_t order, const RGBQUAD *palette,
                 int32_t viewPerspective, const void *data, uint32_t dataSize);
int fillBitmap(struct_TK_Bitmap *bitmap, COLORREF color);
int freeBitmap(struct_TK_Bitmap *bitmap);
int initBitmapHandle(struct_TK_Bitmap *bitmap, uint32_t structSize, int32_t width, int32_t height,
                     int32_t bitsPerPixel);
int extractAlpha(struct_TK_Bitmap *bitmap, struct_TK_Bitmap *alpha, uint32_t structSize);
int bitmapCopy(struct_TK_Bitmap *dst, struct_TK_Bitmap *src);
int resizeBitmap(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, uint32_t mode);

// Flags of the combine: the source's alpha channel becomes the destination's.
enum : uint32_t {
    TK_COMBINE_ALPHA = 288,
};
int combineBitmaps(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                   int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                   uint32_t flags);
int changeColorResolution(struct_TK_Bitmap *src, struct_TK_Bitmap *dst, uint32_t structSize,
                          int32_t bitsPerPixel, uint32_t flags, const RGBQUAD *palette,
                          HPALETTE paletteHandle, uint32_t colorCount, TK_ProgressCallback progress,
                          void *userData);
int flip(struct_TK_Bitmap *bitmap);
int mirror(struct_TK_Bitmap *bitmap);
int rotate(struct_TK_Bitmap *bitmap, int32_t angle, uint32_t flags, COLORREF fill);
// Frame lists (frame_list.cpp): `bitmap` receives a handle of frame `index`
// (0 the first), which names the list's pixels until the list is destroyed.
int getFrameListItem(HBITMAPLIST list, uint32_t index, struct_TK_Bitmap *bitmap,
                     uint32_t structSize);
int destroyFrameList(HBITMAPLIST list);

}  // namespace tk
