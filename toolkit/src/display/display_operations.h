// The toolkit's real display module: regions, device bitmaps, paints
// (display_ops.cpp, region_rect.cpp).
// The binding table (binding.cpp) points at these; library code reaches
// them only through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

int regionFromMask(struct_TK_Bitmap *bitmap, void *transform, struct_TK_Bitmap *mask,
                   uint32_t combineMode);
int freeRegion(struct_TK_Bitmap *bitmap);
// Makes bitmap's paint region from a rectangle (clipped to the picture).
int regionFromRect(struct_TK_Bitmap *bitmap, void *transform, const RECT *rect,
                   uint32_t combineMode);
int convertDeviceBitmap(HDC dc, struct_TK_Bitmap *bitmap, uint32_t structSize,
                        HBITMAP deviceBitmap, HPALETTE palette);

}  // namespace tk
