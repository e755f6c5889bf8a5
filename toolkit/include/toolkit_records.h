// The imaging toolkit's records, status codes and format codes.
//
// Records are plain structures of fixed sizes that go to the toolkit by
// address together with their size; a wrong size is refused with
// TK_ERR_STRUCT_SIZE. A bitmap handle names its pixel memory (with palette and
// paint region) by an id and a generation in the toolkit's own table, so a
// handle copied by plain assignment and freed twice is told apart from a live
// one, and a handle full of garbage names nothing.
#pragma once

#include <cstdint>

#include "win_types.h"

// ---- status codes ----------------------------------------------------------
enum : int {
    TK_SUCCESS = 1,
    TK_FAILURE = -1,
    TK_ERR_NO_MEMORY = -2,     // out of memory, or over the size limits
    TK_ERR_NO_CODEC = -3,      // the format's codec module cannot be opened
    TK_ERR_NO_BITMAP = -4,     // the handle holds no bitmap
    TK_ERR_FILE_CORRUPT = -8,  // a file of a format the toolkit reads, damaged
    TK_ERR_FILE_FORMAT = -9,   // not a format the toolkit reads
    TK_ERR_FILE_OPEN = -10,    // the file cannot be opened
    TK_ERR_FILE_READ = -11,
    TK_ERR_FILE_WRITE = -12,
    TK_ERR_INVALID_PARAM = -13,
    TK_ERR_STRUCT_SIZE = -14,  // a record of the wrong size
    TK_ERR_BPP = -27,          // the format cannot be written at that depth
    TK_ERR_INCOMPLETE = -65,   // the file ends before its picture is complete
};

// ---- format codes ------------------------------------------------------------
// The codes information reads report and saves take. Saving takes these
// codes for JPEG as well, each with the chroma subsampling its writer uses
// (how often the two colour channels are sampled against the brightness):
//
//   codes              chroma subsampling
//   5, 21, 96          4:4:4  every pixel
//   11, 22, 97         4:2:2  every second pixel across
//   10, 23, 83, 98     4:2:0  every second pixel across and down
//   24, 101            4:1:1  every fourth pixel across
//
// tk_format_name names any of them. WebP and HEIF (HEIC and AVIF photos,
// told apart by the compression the information read reports: "HEVC" or
// "AV1") are read only: a save in them gives TK_ERR_BPP, as a depth a writer
// does not hold does.
enum : int32_t {
    TK_FMT_GIF = 2,
    TK_FMT_TIFF = 3,
    TK_FMT_BMP = 6,
    TK_FMT_JPEG = 10,
    TK_FMT_PNG = 75,
    TK_FMT_WEBP = 130,
    TK_FMT_HEIF = 150,
};

// ---- colour orders and view perspectives ---------------------------------------
enum : int32_t {
    TK_ORDER_RGB = 0,
    TK_ORDER_BGR = 1,
    TK_ORDER_GRAY = 2,
};
enum : int32_t {
    TK_TOP_LEFT = 1,     // top row first in memory
    TK_BOTTOM_LEFT = 4,  // bottom row first in memory
};

// ---- bitmap handle -------------------------------------------------------------
// Bitmap flag word.
enum : uint32_t {
    TK_BITMAP_ALLOCATED = 0x1,     // pixel memory allocated
    TK_BITMAP_TRANSPARENT = 0x80,  // the transparent colour is in effect
};

struct struct_TK_Bitmap {
    uint32_t uStructSize;  // 164 once initialised
    int32_t Width;
    int32_t Height;
    int32_t BitsPerPixel;     // 1, 4, 8, 16, 24, 32, 48, 64
    int32_t BytesPerLine;     // rows padded to 4 bytes
    int32_t Order;            // TK_ORDER_*
    int32_t ViewPerspective;  // TK_TOP_LEFT or TK_BOTTOM_LEFT
    uint32_t Flags;           // TK_BITMAP_*
    COLORREF TransparentColor;
    COLORREF BackgroundColor;
    uint32_t Size;              // bytes of pixel memory held (0 when none)
    uint32_t MemoryId;          // slot in the toolkit's table; 0 names nothing
    uint32_t MemoryGeneration;  // generation of that slot when it was given out
    uint32_t ColorsUsed;        // palette entries (1, 4 and 8 bits per pixel)
    int32_t XResolution;        // dots per inch, 0 when unknown
    int32_t YResolution;
    int32_t AccessCount;  // begin-access minus end-access calls
    // A frame of a frame list (0 in every other bitmap): where it goes on the
    // playback's canvas and what becomes of it.
    int32_t FrameLeft;  // position on the canvas
    int32_t FrameTop;
    uint32_t FrameDelay;     // milliseconds the frame stays, as the file gives them
    uint32_t FrameDisposal;  // TK_DISPOSE_*
    uint32_t FrameFlags;     // TK_FRAME_*
    uint32_t Reserved[19];
};
static_assert(sizeof(struct_TK_Bitmap) == 164, "the bitmap handle is 164 bytes");

// ---- display mode ------------------------------------------------------------------
enum : uint32_t {
    TK_DISPLAY_DITHER = 0x2,      // ordered dither into surfaces with a colour table
    TK_DISPLAY_FAST = 0x20,       // nearest-pixel scaling
    TK_DISPLAY_RESAMPLE = 0x200,  // area averaging when shrinking, linear when growing
    TK_DISPLAY_BICUBIC = 0x400,   // cubic convolution; before resample
};

// ---- blend ---------------------------------------------------------------------------
// Added to a blend's opacity: each source pixel counts at that opacity times
// its own alpha, as a picture with alpha is laid over another (the
// destination's alpha becomes that of the two together).
enum : uint32_t {
    TK_BLEND_BY_ALPHA = 0x10000,
};

// ---- frames ------------------------------------------------------------------------
// What becomes of a frame's area once its delay is over, before the next
// frame is drawn.
enum : uint32_t {
    TK_DISPOSE_NONE = 0,        // the frame stays on the canvas
    TK_DISPOSE_BACKGROUND = 1,  // its area takes the canvas's background colour
    TK_DISPOSE_PREVIOUS = 2,    // its area shows again what it showed before the frame
};
// Frame flag word.
enum : uint32_t {
    // The frame's pixels of alpha below 255 let the canvas show through;
    // without it they replace the canvas, laid over its background colour.
    TK_FRAME_TRANSPARENT = 0x1,
    // The frame waits for input: the playback reports that it waits, and the
    // frame ends on a cancel-wait call or when its delay is over, whichever
    // comes first.
    TK_FRAME_USER_INPUT = 0x2,
};

// ---- file information ------------------------------------------------------------
// File-information flag word.
enum : uint32_t {
    TK_INFO_BACKGROUND = 0x8,  // the file declares a background colour
    TK_INFO_ALPHA = 0x800,     // the pixels carry alpha
};

struct struct_file_information {
    uint32_t uStructSize;  // 1176
    int32_t Format;        // TK_FMT_*
    int32_t Width;
    int32_t Height;
    int32_t BitsPerPixel;  // the file's own depth
    int32_t BytesPerLine;  // of a loaded row at that depth
    int32_t SizeDisk;      // bytes of the file (clamped to 2^31 - 1)
    int32_t SizeMem;       // bytes of pixel memory a load at that depth takes
    int32_t Order;
    int32_t ViewPerspective;
    int32_t PageNumber;        // the page or frame described (1-based)
    int32_t TotalPages;        // frame count (1 unless the options asked to count)
    uint32_t Flags;            // TK_INFO_*
    COLORREF BackgroundColor;  // valid when TK_INFO_BACKGROUND is set
    int32_t XResolution;
    int32_t YResolution;
    char FormatName[32];   // "JPEG", "PNG", ...
    char Compression[32];  // "baseline", "progressive", "LZW", ...
    // How the picture is shown, as information reads and loads with
    // TK_LOAD_AS_SHOWN tell it (0 in all three after other loads): its Exif
    // orientation (1 upright to 8; 1 when it declares none), and its sides
    // once turned upright (Width and Height stay the stored sides).
    int32_t Orientation;
    int32_t ShownWidth;
    int32_t ShownHeight;
    uint32_t Reserved[259];
};
static_assert(sizeof(struct_file_information) == 1176, "the file information is 1176 bytes");

// ---- load options -------------------------------------------------------------------
enum : uint32_t {
    TK_LOAD_COUNT_FRAMES = 2,  // the information read counts every frame
    // The picture as a person sees it: turned upright by its Exif
    // orientation, and its colours in sRGB by its embedded profile.
    TK_LOAD_AS_SHOWN = 0x10,
    // With TK_LOAD_AS_SHOWN, on a conversion into a format that holds a
    // colour profile: the colours stay in the file's own space and its
    // profile goes with them into the new file.
    TK_LOAD_KEEP_PROFILE = 0x20,
    // A load that does not fit the process-wide memory budget beside the
    // loads in flight on other threads waits for them to give memory back,
    // rather than being refused (one over the budget alone is refused
    // still). For work that can wait, such as many pictures loaded at once.
    TK_LOAD_WAIT_FOR_MEMORY = 0x40,
};

struct struct_load_options {
    uint32_t uStructSize;  // 44
    int32_t XResolution;
    int32_t YResolution;
    int32_t Passes;
    uint32_t PageNumber;  // 1-based page or frame to load
    uint32_t Flags;       // TK_LOAD_* (the sixth field)
    // The job's open source of the file (TkSource::id, toolkit.h), which
    // path operations read instead of opening the path; 0 for none.
    uint32_t SourceId;
    uint32_t Reserved[4];
};
static_assert(sizeof(struct_load_options) == 44, "the load options are 44 bytes");

// ---- file comments ---------------------------------------------------------------
enum : int32_t {
    // The moment a photo was taken, as the Exif date text "YYYY:MM:DD HH:MM:SS".
    TK_COMMENT_CAPTURE_DATE = 2,
};

// ---- processing records ---------------------------------------------------------------
// One output channel of a channel mix: the new channel is the sum of the
// input channels weighted in percent, plus the constant (0..255 units),
// clamped to the channel's range.
struct struct_TK_ChannelMix {
    uint32_t uStructSize;  // 20
    int32_t RedWeight;
    int32_t GreenWeight;
    int32_t BlueWeight;
    int32_t Constant;
};
static_assert(sizeof(struct_TK_ChannelMix) == 20, "a channel-mix record is 20 bytes");

// The shape of a progress report in percent. The toolkit's operations here
// finish in one step and report none, so they refuse a callback.
typedef int (*TK_ProgressCallback)(int32_t percent, void *userData);

// ---- frame lists and playback objects ----------------------------------------------
// 32-bit ids of toolkit-side objects; 0 names nothing, and an id is never
// given out twice, so a destroyed object's id names nothing from then on.
typedef uint32_t HBITMAPLIST;
typedef uint32_t HPLAYBACK;

// The states a playback's process call reports, one step per call, in this
// order: 0 and 1 clear the canvas to its background colour once; then for
// every frame 2, 3, 4, 5 (only for frames that wait for input), 6, 7, and
// between two frames 8 and 9; after the last frame's delay, 10.
enum : uint32_t {
    TK_PLAYBACK_PRE_CLEAR = 0,
    TK_PLAYBACK_POST_CLEAR = 1,  // the canvas is cleared: the update covers it
    TK_PLAYBACK_PRE_RENDER = 2,
    TK_PLAYBACK_RENDER = 3,       // the frame is on the canvas
    TK_PLAYBACK_POST_RENDER = 4,  // the update covers the frame (and what was disposed before it)
    TK_PLAYBACK_WAIT_INPUT = 5,   // the frame waits for input (a cancel-wait call)
    TK_PLAYBACK_WAIT_DELAY = 6,   // the next process call sleeps out the frame's delay
    TK_PLAYBACK_DELAY_OVER = 7,
    TK_PLAYBACK_PRE_DISPOSE = 8,
    TK_PLAYBACK_POST_DISPOSE = 9,  // the frame's area is disposed of
    TK_PLAYBACK_END = 10,
};

// What the end-state call does with the canvas.
enum : uint32_t {
    TK_PLAYBACK_END_KEEP = 0,     // the canvas keeps the frame on it
    TK_PLAYBACK_END_DISPOSE = 1,  // the frame on it is disposed of as its disposal says
};

// Short texts for the status and format codes, for messages ("unknown" for
// a code no format has). The text of TK_ERR_NO_MEMORY names the memory
// budget and what the calling thread's last refused load asked for of it;
// it stays valid until the thread's next call.
const char *tk_status_text(int status);
const char *tk_format_name(int32_t format);
