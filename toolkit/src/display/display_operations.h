// The toolkit's real display module: regions (display_ops.cpp,
// region_ops.cpp), device bitmaps (display_ops.cpp), the display mode
// (display_mode.cpp), the paint palette (paint_palette.cpp) and the plain
// and region paints (paint_ops.cpp).
// The binding table (binding.cpp) points at these; library code reaches
// them only through the binding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

namespace tk {

int regionFromMask(struct_TK_Bitmap *bitmap, void *transform, struct_TK_Bitmap *mask,
                   uint32_t combineMode);
int regionFromRect(struct_TK_Bitmap *bitmap, void *transform, const RECT *rect,
                   uint32_t combineMode);
int regionFromColor(struct_TK_Bitmap *bitmap, void *transform, COLORREF color,
                    uint32_t combineMode);
int freeRegion(struct_TK_Bitmap *bitmap);
HPALETTE makePaintPalette(HDC dc, struct_TK_Bitmap *bitmap);
uint32_t getDisplayMode();
int setDisplayMode(uint32_t mask, uint32_t value);
int paintBitmap(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop);
int paintRegion(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                const RECT *dest, const RECT *destClip, uint32_t rop);
// The same two paints in the display mode given, which they take in place
// of the process-wide word: they neither read nor change that word.
int paintBitmapInMode(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t displayMode);
int paintRegionInMode(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *dest, const RECT *destClip, uint32_t rop, uint32_t displayMode);
int convertDeviceBitmap(HDC dc, struct_TK_Bitmap *bitmap, uint32_t structSize, HBITMAP deviceBitmap,
                        HPALETTE palette);
// The plain paint (plain_paint.cpp) and the paint palette (paint_palette.cpp).
int plainPaint(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
               const RECT *destination, const RECT *destinationClip, DWORD rop);
HPALETTE makePaintPalette(HDC dc, struct_TK_Bitmap *bitmap);

// Playback of a frame list over a canvas (playback.cpp).
int createPlayback(HPLAYBACK *playback, struct_TK_Bitmap *canvas, HBITMAPLIST list, uint32_t flags);
int processPlayback(HPLAYBACK playback, uint32_t *state);
int cancelPlaybackWait(HPLAYBACK playback);
int getPlaybackUpdateRect(HPLAYBACK playback, RECT *rect, uint32_t clear);
int endPlayback(HPLAYBACK playback, uint32_t mode);
int destroyPlayback(HPLAYBACK playback, HBITMAPLIST *list);

}  // namespace tk
