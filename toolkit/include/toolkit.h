// The imaging toolkit's operations, reached through one table of function
// pointers (the binding). The table starts out filled with the real
// implementation; a test may swap single entries for doubles and put the
// table back with a ScopedToolkitBinding.
#pragma once

#include "toolkit_records.h"
#include "win_types.h"

struct ToolkitBinding {
    // ---- kernel: bitmaps ----
    int (*beginAccess)(struct_TK_Bitmap *bitmap);
    int (*endAccess)(struct_TK_Bitmap *bitmap);
    // Copies the pixels of src into dst, which must have the same size,
    // depth and order.
    int (*copyImageData)(struct_TK_Bitmap *dst, struct_TK_Bitmap *src);
    // dst receives a new bitmap holding the given rectangle of src.
    int (*copyRect)(struct_TK_Bitmap *dst, struct_TK_Bitmap *src, uint32_t structSize, int32_t left,
                    int32_t top, int32_t width, int32_t height);
    int (*createBitmap)(struct_TK_Bitmap *bitmap, uint32_t structSize, uint32_t memoryKind,
                        int32_t width, int32_t height, int32_t bitsPerPixel, int32_t order,
                        const RGBQUAD *palette, int32_t viewPerspective, const void *data,
                        uint32_t dataSize);
    int (*fillBitmap)(struct_TK_Bitmap *bitmap, COLORREF color);
    int (*freeBitmap)(struct_TK_Bitmap *bitmap);
    int (*initBitmapHandle)(struct_TK_Bitmap *bitmap, uint32_t structSize, int32_t width,
                            int32_t height, int32_t bitsPerPixel);
    // alpha receives an 8-bit gray bitmap of bitmap's alpha channel.
    int (*extractAlpha)(struct_TK_Bitmap *bitmap, struct_TK_Bitmap *alpha, uint32_t structSize);
    // Copies src into the existing dst, converting to dst's depth and order.
    int (*bitmapCopy)(struct_TK_Bitmap *dst, struct_TK_Bitmap *src);
    // True when the handle names live pixel memory.
    bool (*hasBitmap)(const struct_TK_Bitmap *bitmap);
    // bitmap receives a handle of frame `index` (0 the first) of the list,
    // with the frame's place, delay, disposal and flags; it names the list's
    // pixels until the list is destroyed, and freeing it leaves the list whole.
    int (*getFrameListItem)(HBITMAPLIST list, uint32_t index, struct_TK_Bitmap *bitmap,
                            uint32_t structSize);
    // Frees every frame; the list's id names nothing from then on.
    int (*destroyFrameList)(HBITMAPLIST list);

    // ---- file ----
    int (*readFileInfo)(const unsigned short *path, struct_file_information *info,
                        uint32_t structSize, uint32_t flags, struct_load_options *options);
    int (*loadFile)(const unsigned short *path, struct_TK_Bitmap *bitmap, uint32_t structSize,
                    int32_t bitsPerPixel, int32_t order, struct_load_options *options,
                    struct_file_information *info);
    int (*saveFile)(const unsigned short *path, struct_TK_Bitmap *bitmap, int32_t format,
                    int32_t bitsPerPixel, int32_t qualityFactor, void *saveOptions);
    // *memory receives a new global-memory block holding the whole file,
    // *size its length; the caller owns the block.
    int (*saveMemory)(HGLOBAL *memory, struct_TK_Bitmap *bitmap, int32_t format,
                      int32_t bitsPerPixel, int32_t qualityFactor, uint32_t *size,
                      void *saveOptions);
    int (*defaultLoadOptions)(struct_load_options *options, uint32_t structSize);
    int (*loadMemory)(const unsigned char *buffer, struct_TK_Bitmap *bitmap, uint32_t structSize,
                      int32_t bitsPerPixel, int32_t order, int32_t bufferSize,
                      struct_load_options *options, struct_file_information *info);
    // *list receives a new list of every frame of the file: 32-bit pictures
    // with alpha (bitsPerPixel 0 or 32) in the colour order given (0 RGB,
    // 1 BGR), the first one the size of the whole picture. info, when given,
    // receives the file's information with its frame count. A list holds at
    // most 1 GiB of frame pixels and 65535 frames: a file over that is
    // refused with TK_ERR_NO_MEMORY before any frame is made.
    int (*loadFrameList)(const unsigned short *path, HBITMAPLIST *list, int32_t bitsPerPixel,
                         int32_t order, struct_load_options *options,
                         struct_file_information *info);

    // ---- display ----
    // Makes bitmap's paint region from a mask bitmap (alpha 128 or more inside).
    int (*regionFromMask)(struct_TK_Bitmap *bitmap, void *transform, struct_TK_Bitmap *mask,
                          uint32_t combineMode);
    // Makes bitmap's paint region from the pixels of one colour.
    int (*regionFromColor)(struct_TK_Bitmap *bitmap, COLORREF color, uint32_t combineMode);
    int (*freeRegion)(struct_TK_Bitmap *bitmap);
    // True when the handle has a paint region.
    bool (*hasRegion)(const struct_TK_Bitmap *bitmap);
    // bitmap receives the picture of a device bitmap: a 32-bit one arrives as
    // 24-bit BGR, a 1-bit one as 1-bit with its two colours.
    int (*convertDeviceBitmap)(HDC dc, struct_TK_Bitmap *bitmap, uint32_t structSize,
                               HBITMAP deviceBitmap, HPALETTE palette);
    // A palette for painting the bitmap into the context; null when none
    // is made. The caller owns it.
    HPALETTE (*makePaintPalette)(HDC dc, struct_TK_Bitmap *bitmap);
    // Paints the source rectangle of the bitmap (null: the whole bitmap)
    // onto the destination rectangle, stretched to fill it; only the part
    // inside the source clip (bitmap pixels) and the destination clip
    // (context coordinates) changes; null clips clip nothing.
    int (*plainPaint)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                      const RECT *destination, const RECT *destinationClip, DWORD rop);

    // ---- display: playback of a frame list ----
    // *playback receives a playback over the canvas (a bitmap of more than 8
    // bits per pixel; its background colour is the one disposals and
    // transparency show) and the list, which it plays once. flags: 0.
    int (*createPlayback)(HPLAYBACK *playback, struct_TK_Bitmap *canvas, HBITMAPLIST list,
                          uint32_t flags);
    // Advances one state (TK_PLAYBACK_*) and reports it in *state; the call
    // that finds the state TK_PLAYBACK_WAIT_DELAY sleeps out the frame's
    // delay (delays under 20 ms count as 100 ms) before it reports
    // TK_PLAYBACK_DELAY_OVER. A failed step leaves the state as it was.
    int (*processPlayback)(HPLAYBACK playback, uint32_t *state);
    // Ends the current frame's wait (for input or for its delay) at once;
    // it may be called from another thread.
    int (*cancelPlaybackWait)(HPLAYBACK playback);
    // *rect receives the part of the canvas changed since the update was
    // last cleared, in canvas pixels (empty: all zero); clear 1 clears it, 0
    // leaves it.
    int (*getPlaybackUpdateRect)(HPLAYBACK playback, RECT *rect, uint32_t clear);
    // Ends the playback: its state is TK_PLAYBACK_END from then on; mode is
    // TK_PLAYBACK_END_KEEP or TK_PLAYBACK_END_DISPOSE.
    int (*endPlayback)(HPLAYBACK playback, uint32_t mode);
    // Destroys the playback (a process call sleeping in it returns at once);
    // when list is given, the list it names is destroyed too and *list set to 0.
    int (*destroyPlayback)(HPLAYBACK playback, HBITMAPLIST *list);
};

// The process-wide table. Constant-initialised: no work at start-up.
extern ToolkitBinding g_toolkit;

inline ToolkitBinding &toolkit() { return g_toolkit; }

// Restores the whole table when it goes out of scope.
class ScopedToolkitBinding {
public:
    ScopedToolkitBinding() : saved_(g_toolkit) {}
    ~ScopedToolkitBinding() { g_toolkit = saved_; }
    ScopedToolkitBinding(const ScopedToolkitBinding &) = delete;
    ScopedToolkitBinding &operator=(const ScopedToolkitBinding &) = delete;
    ToolkitBinding &table() { return g_toolkit; }
    const ToolkitBinding &real() const { return saved_; }

private:
    ToolkitBinding saved_;
};

// ---- inspection helpers (for tests and the CLI; the library asks the
// binding's hasBitmap and hasRegion instead) ----
// The colour of the pixel at (x, y), counted from the top-left corner of the
// picture as displayed, with alpha in the top byte for 32/64-bit pictures.
// False when the handle holds no bitmap or the point lies outside.
bool tk_get_pixel(const struct_TK_Bitmap *bitmap, int32_t x, int32_t y, uint32_t *argb);
// The palette of a 1/4/8-bit bitmap; returns the number of entries copied.
uint32_t tk_get_palette(const struct_TK_Bitmap *bitmap, RGBQUAD *entries, uint32_t capacity);
// True when the handle names live pixel memory.
bool tk_has_bitmap(const struct_TK_Bitmap *bitmap);
// True when the handle has a paint region and (x, y) lies inside it.
bool tk_region_contains(const struct_TK_Bitmap *bitmap, int32_t x, int32_t y);
bool tk_has_region(const struct_TK_Bitmap *bitmap);
// Number of live pixel memories in the toolkit's table (leak checks in tests).
uint32_t tk_live_bitmap_count();
