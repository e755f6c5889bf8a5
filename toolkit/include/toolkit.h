// The imaging toolkit's operations, reached through one table of function
// pointers (the binding). The table starts out filled with the real
// implementation; a test may swap single entries for doubles and put the
// table back with a ScopedToolkitBinding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
    // Scales the picture in place to width x height (both at least 1) at its
    // own depth and order: mode 0 nearest, 2 resample (area average when
    // shrinking, linear when growing), 4 bicubic, 8 Lanczos (three lobes,
    // widened by the shrink, as thumbnails are reduced); other modes and
    // sizes below 1 are refused. The paint region is dropped. Nearest moves whole
    // pixels at every depth; 24 and 32-bit pictures are filtered as stored,
    // and painting the result 1:1 gives the pixels of a paint scaled in the
    // same mode; other depths are filtered as 8-bit B, G, R, A and brought
    // back (palette pictures onto their own palette, error-diffused).
    int (*resizeBitmap)(struct_TK_Bitmap *bitmap, int32_t width, int32_t height, uint32_t mode);
    // Flags 288: the alpha channel of the area of src at (srcLeft, srcTop)
    // becomes that of the area of dst at (dstLeft, dstTop); both pictures
    // must carry one (32 or 64 bits). The areas are cut to both pictures.
    int (*combineBitmaps)(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                          int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                          uint32_t flags);
    // dst (src itself for a change in place) receives src's picture at the
    // given depth. Flags 0x2 | 0x10000: to 1, 4 or 8 bits through a palette
    // chosen from the picture, with Floyd-Steinberg error diffusion (gray
    // pictures: a gray ramp). Palettes, palette handles and progress reports
    // are not offered: pass null and 0.
    int (*changeColorResolution)(struct_TK_Bitmap *src, struct_TK_Bitmap *dst, uint32_t structSize,
                                 int32_t bitsPerPixel, uint32_t flags, const RGBQUAD *palette,
                                 HPALETTE paletteHandle, uint32_t colorCount,
                                 TK_ProgressCallback progress, void *userData);
    // In place: the top row becomes the bottom row.
    int (*flip)(struct_TK_Bitmap *bitmap);
    // In place: the left column becomes the right column.
    int (*mirror)(struct_TK_Bitmap *bitmap);
    // Turns the picture by `angle` hundredths of a degree, clockwise when
    // positive. Flag 0x1: the bitmap becomes large enough for the whole
    // turned picture (without it, it keeps its size); multiples of 90 degrees
    // move pixels exactly, other angles take the nearest pixel and fill the
    // parts not covered with `fill` (at alpha 0 in a picture with alpha: 32
    // or 64 bits).
    int (*rotate)(struct_TK_Bitmap *bitmap, int32_t angle, uint32_t flags, COLORREF fill);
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
    // A comment of the file (TK_COMMENT_*), as zero-terminated 8-bit text.
    // With no buffer and length 0: the size in bytes of the comment, its
    // terminating zero included, or 0 when the file has none. With a buffer:
    // the bytes copied (at most bufferSize, the last one zero). A status
    // below 1 when the file cannot be read; options may be null.
    int (*readFileComment)(const unsigned short *path, int32_t commentType, unsigned char *buffer,
                           int32_t bufferSize, struct_load_options *options);

    // Loads a picture at width x height: a 0 side is computed from the other,
    // keeping the proportions (both 0: the file's own size). `flags` is the
    // resize mode used to reach the size. Formats that can decode at a
    // reduced size (JPEG, WebP, HEIF) do, and PNG is reduced row by row as it
    // is decoded, so the full-size picture is never held. Both sides given
    // are kept exactly: a caller that fitted the picture into a box rounds
    // its proportions once, and the picture is resized once.
    int (*loadFileSized)(const unsigned short *path, struct_TK_Bitmap *bitmap, uint32_t structSize,
                         int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t flags,
                         int32_t order, struct_load_options *options,
                         struct_file_information *info);
    // Loads `source` at width x height (as loadFileSized, bicubic mode) and
    // saves it to `destination` in `format` at the depth and quality given.
    int (*convertFile)(const unsigned short *source, const unsigned short *destination,
                       int32_t format, int32_t width, int32_t height, int32_t bitsPerPixel,
                       int32_t qualityFactor, struct_load_options *loadOptions, void *saveOptions,
                       struct_file_information *info);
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
    // Paint regions, in picture pixels; combine mode 1 replaces the earlier
    // region. From a mask bitmap: levels of 128 or more are inside.
    int (*regionFromMask)(struct_TK_Bitmap *bitmap, void *transform, struct_TK_Bitmap *mask,
                          uint32_t combineMode);
    // The part of the rectangle over the picture.
    int (*regionFromRect)(struct_TK_Bitmap *bitmap, void *transform, const RECT *rect,
                          uint32_t combineMode);
    // The pixels of the colour, as the picture's depth holds it.
    int (*regionFromColor)(struct_TK_Bitmap *bitmap, void *transform, COLORREF color,
                           uint32_t combineMode);
    int (*freeRegion)(struct_TK_Bitmap *bitmap);
    // True when the handle has a paint region.
    bool (*hasRegion)(const struct_TK_Bitmap *bitmap);
    // bitmap receives the picture of a device bitmap: a 32-bit one arrives as
    // 24-bit BGR, a 1-bit one as 1-bit with its two colours.
    int (*convertDeviceBitmap)(HDC dc, struct_TK_Bitmap *bitmap, uint32_t structSize,
                               HBITMAP deviceBitmap, HPALETTE palette);
    // A palette for painting the picture: its own colours at 8 bits or
    // fewer, a halftone palette otherwise; null when it holds no bitmap.
    HPALETTE (*makePaintPalette)(HDC dc, struct_TK_Bitmap *bitmap);
    // The process-wide display mode (TK_DISPLAY_*, start value 0); the set
    // changes the bits under the mask only.
    uint32_t (*getDisplayMode)();
    int (*setDisplayMode)(uint32_t mask, uint32_t value);
    // The paints map the source rectangle (picture pixels; null: the whole
    // picture) onto the destination rectangle of the context, scaled as the
    // display mode says; only source pixels inside the source clip and
    // destination pixels inside the destination clip (either may be null)
    // are painted. Inverted rectangles are refused; parts outside the
    // picture or the surface are not painted.
    int (*paintBitmap)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                       const RECT *dest, const RECT *destClip, uint32_t rop);
    // Only the pixels inside the picture's paint region (all without one).
    int (*paintRegion)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                       const RECT *dest, const RECT *destClip, uint32_t rop);
    // The same two paints scaled and dithered as `displayMode` says
    // (TK_DISPLAY_* bits) instead of the process-wide word, which they
    // neither read nor change: a paint that wants a mode of its own passes
    // it here, so paints on other threads never see it.
    int (*paintBitmapInMode)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source,
                             const RECT *sourceClip, const RECT *dest, const RECT *destClip,
                             uint32_t rop, uint32_t displayMode);
    int (*paintRegionInMode)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source,
                             const RECT *sourceClip, const RECT *dest, const RECT *destClip,
                             uint32_t rop, uint32_t displayMode);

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

    // ---- processing ----
    // Mixes the area of src into dst: opacity of the source out of 255; with
    // TK_BLEND_BY_ALPHA added, each source pixel counts by its alpha too.
    int (*blendBitmaps)(struct_TK_Bitmap *dst, int32_t dstLeft, int32_t dstTop, int32_t width,
                        int32_t height, struct_TK_Bitmap *src, int32_t srcLeft, int32_t srcTop,
                        uint32_t opacity);

    // Tone and retouching (scales: toolkit/src/processing/processing_operations.h).
    // Amounts in tenths of a percent, -1000 to 1000.
    int (*contrast)(struct_TK_Bitmap *bitmap, int32_t amount);
    int (*brightness)(struct_TK_Bitmap *bitmap, int32_t amount);
    // A (2 value - 1) x (2 value - 1) box average.
    int (*smoothing)(struct_TK_Bitmap *bitmap, int32_t value);
    // Red pixels inside the paint region become the replacement colour,
    // shaded by their gray level at `lightness` percent.
    int (*redEye)(struct_TK_Bitmap *bitmap, COLORREF replacement, int32_t threshold,
                  int32_t lightness);
    int (*antiAlias)(struct_TK_Bitmap *bitmap, uint32_t threshold, uint32_t size,
                     uint32_t direction);
    // The new red, green and blue channels from three 20-byte records.
    int (*channelMix)(struct_TK_Bitmap *bitmap, const struct_TK_ChannelMix *red,
                      const struct_TK_ChannelMix *green, const struct_TK_ChannelMix *blue);

    // ---- effects ----
    // The paint with effect 1000 (immediate; other effects are refused);
    // transparent 1 leaves pixels of the transparent colour unpainted. The
    // transition parameters (grain .. cycles, wand colour) act on no effect
    // built here.
    int (*effectPaint)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source, const RECT *sourceClip,
                       const RECT *dest, const RECT *destClip, uint32_t effect, int32_t grain,
                       int32_t delay, int32_t passes, int32_t wandSize, int32_t steps,
                       int32_t cycles, int32_t transparent, COLORREF transparentColor,
                       COLORREF wandColor, uint32_t reserved, uint32_t rop);
    // The effect paint in the display mode given, as paintBitmapInMode.
    int (*effectPaintInMode)(HDC dc, struct_TK_Bitmap *bitmap, const RECT *source,
                             const RECT *sourceClip, const RECT *dest, const RECT *destClip,
                             uint32_t effect, int32_t grain, int32_t delay, int32_t passes,
                             int32_t wandSize, int32_t steps, int32_t cycles, int32_t transparent,
                             COLORREF transparentColor, COLORREF wandColor, uint32_t reserved,
                             uint32_t rop, uint32_t displayMode);
    // Style 0 left to right, 1 right to left, 2 top to bottom, 3 bottom to
    // top, from the first colour to the second; steps 0 smooth, else that
    // many bands.
    int (*gradientFill)(HDC dc, const RECT *rect, uint32_t style, COLORREF first, COLORREF second,
                        uint32_t steps);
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

// ---- pixels in place ----
// The pixel memory of a live bitmap, for a client that works on it where it
// lies (an array of another language laid over it, say): Height rows of
// BytesPerLine bytes, the top row first for TK_TOP_LEFT and last for
// TK_BOTTOM_LEFT. The memory stays alive while this object lives, even when
// the handle is freed or given new memory meanwhile; the object then holds
// the old pixels, which the handle no longer names.
class TkPixelAccess {
public:
    TkPixelAccess() = default;
    explicit TkPixelAccess(const struct_TK_Bitmap *bitmap);

    // Null when the handle holds no bitmap.
    uint8_t *data() const { return data_; }
    size_t size() const { return size_; }

private:
    std::shared_ptr<void> memory_;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// ---- reading files: one source per job ----
namespace tk {
class Source;
}

// A file opened once for one job. A pipe, FIFO or device can be read only
// once, and the reads of one job (the information read, the load, the
// repeated load of an incomplete picture, the library's WBMP reader) each
// name the path: they all read this source, and so see the same bytes; a
// stream's bytes are kept while it lives, up to the toolkit's bound. The
// toolkit's path operations read it when their load options name it
// (useIn), and, given no options naming another, when they are called on
// its path by the thread that opened it, as the job's later steps are.
// Another source opened there on the same path meanwhile (a job within the
// job) shares it. Each job opens its own, so a FIFO that one writer after
// another fills gives each job the next writer's picture.
class TkSource {
public:
    explicit TkSource(const unsigned short *path);
    // With TK_LOAD_* flags that every load of the job takes beside its own
    // options' (TK_LOAD_AS_SHOWN: the job's loads, the library's among
    // them, give the picture upright and in sRGB).
    TkSource(const unsigned short *path, uint32_t loadFlags);
    ~TkSource();
    TkSource(const TkSource &) = delete;
    TkSource &operator=(const TkSource &) = delete;

    // TK_SUCCESS when the file is open; TK_ERR_FILE_OPEN when it is missing,
    // a folder, cannot be opened, or the path is not well-formed UTF-16.
    int status() const { return status_; }
    // The id the load options carry (SourceId); 0 when not open.
    uint32_t id() const { return id_; }
    // Names this source in `options` (null is allowed and left alone).
    void useIn(struct_load_options *options) const;

private:
    uint32_t id_ = 0;
    int status_ = TK_ERR_FILE_OPEN;
};

// The bytes of a file from its start, read the way the toolkit reads picture
// files: a regular file only as far as asked; a pipe, FIFO or device up to a
// bound, kept by the job's source.
class TkFileReader {
public:
    // Reads the source of the calling thread's job on `path` when there is
    // one (TkSource), else the path.
    explicit TkFileReader(const unsigned short *path);
    // Reads the job's source when it was opened on `path`, else the path.
    TkFileReader(const TkSource &job, const unsigned short *path);
    ~TkFileReader();
    TkFileReader(const TkFileReader &) = delete;
    TkFileReader &operator=(const TkFileReader &) = delete;

    // TK_SUCCESS when the file is open; TK_ERR_FILE_OPEN when it is missing,
    // a folder, cannot be opened, or the path is not well-formed UTF-16.
    int status() const { return status_; }
    // Holds at least the first `count` bytes, or the whole file when it is
    // shorter. TK_SUCCESS; TK_ERR_FILE_READ on a read error; TK_ERR_NO_MEMORY
    // when more is asked past the toolkit's bound; the open's status when the
    // file is not open.
    int require(uint64_t count);
    // The bytes held, from the file's start; valid until the next require.
    const uint8_t *data() const;
    size_t size() const;
    // True when the bytes held are the whole file.
    bool whole() const;
    // Copies up to `count` bytes from `offset` into `dest` (a picture's
    // memory, say) and returns how many the file had there.
    size_t readAt(uint64_t offset, uint8_t *dest, size_t count);

private:
    std::shared_ptr<tk::Source> source_;
    const uint8_t *heldData_ = nullptr;
    size_t heldSize_ = 0;
    bool whole_ = false;
    int status_ = TK_ERR_FILE_OPEN;
};

// What the toolkit tells of a format it knows.
struct TkFormatFacts {
    int32_t code;                // TK_FMT_*, the code reads report
    const char *name;            // "JPEG", "PNG", ...
    const char *const *endings;  // file-name endings without the dot, lower case, null-terminated
    bool writes;                 // the toolkit writes the format
    bool writesFrames;           // ...with every frame of an animation (else the first)
};
// Every format the toolkit reads, in the order they are sniffed.
const TkFormatFacts *tk_formats(size_t *count);
// The format (TK_FMT_*) the file's first bytes are those of, as a load tells
// it, whether or not the rest of the file is sound; 0 when they are no
// format's the toolkit reads. TK_ERR_FILE_OPEN or TK_ERR_FILE_READ when the
// file cannot be read.
int32_t tk_format_of_file(const unsigned short *path);
