// Hands a frame-list decoder the memory of each frame, and keeps the list
// within the frame-list limits: the bytes of every frame's pixels together,
// and the number of frames.
//
// Every frame is a 32-bit picture with alpha, top row first, in the colour
// order the list is loaded in; its pixels start fully transparent. A frame
// keeps only the part of its rectangle that lies on the screen. The first
// frame is the size of the whole screen (the rest of it transparent), so
// that a canvas made after it is the size of the picture; its position is
// then (0, 0).
//
// Like BitmapSink, two phases: a decoder that can tell the size of every
// frame before decoding any (from the headers) plans them all first, so
// that a list over the limits is refused before any frame exists; adding a
// frame checks the limits again in any case.
//
// The frames' pixels, with the working memory of the decoder beside them,
// are reserved in the process-wide memory budget (memory_budget.h) before
// they exist, and given back when the frames are taken: the list made of
// them is its owner's from then on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "memory_budget.h"
#include "picture_limits.h"
#include "toolkit_records.h"

namespace tk {

// How a frame goes onto the canvas.
struct FrameProperties {
    int32_t left = 0;  // the frame's rectangle on the screen
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t delay = 0;  // milliseconds
    uint32_t disposal = TK_DISPOSE_NONE;
    uint32_t flags = 0;  // TK_FRAME_*
};

// Where a decoder writes a frame's pixels: the part of its rectangle that
// lies on the screen, in the frame's own coordinates (0, 0 its top-left
// corner). Empty (width or height 0) when none of it does.
struct FramePixels {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t *origin = nullptr;  // the pixel at (left, top)
    size_t stride = 0;

    bool empty() const { return width <= 0 || height <= 0; }
    bool containsRow(int32_t y) const { return y >= top && y < top + height; }
    // Frame row y (one of the visible rows), from column `left` on.
    uint8_t *row(int32_t y) const { return origin + size_t(y - top) * stride; }
};

class FrameSink {
public:
    explicit FrameSink(int32_t order, uint64_t byteLimit = PictureLimits::maxFrameListBytes,
                       uint32_t frameLimit = PictureLimits::maxFrameListFrames);
    ~FrameSink();  // frees the frames not taken
    FrameSink(const FrameSink &) = delete;
    FrameSink &operator=(const FrameSink &) = delete;

    int32_t order() const { return order_; }

    // The screen every frame is placed on; call first. TK_ERR_NO_MEMORY for a
    // screen over the picture limits, TK_ERR_FILE_CORRUPT for one of no size.
    int setScreen(int32_t width, int32_t height);
    int32_t screenWidth() const { return screenWidth_; }
    int32_t screenHeight() const { return screenHeight_; }

    // Counts a frame of that rectangle, before any frame is made.
    // TK_ERR_NO_MEMORY once the frames counted pass the limits.
    int planFrame(int32_t left, int32_t top, int32_t width, int32_t height);

    // Makes the next frame, with the properties given, and tells where its
    // pixels go. TK_ERR_NO_MEMORY when it would pass the limits or memory runs
    // out; nothing is made then.
    int addFrame(const FrameProperties &properties, FramePixels *pixels);

    // Makes the next frame from a decoded picture of any depth, placed at
    // the properties' position (their size is the picture's).
    int addPicture(FrameProperties properties, const struct_TK_Bitmap *picture);

    // Counts `bytes` of the decoder's working memory, in place of what was
    // counted before. TK_ERR_NO_MEMORY, counting nothing, when they do not
    // fit the memory budget beside the frames planned and made.
    int setWorkingMemory(uint64_t bytes);

    // Frees the frame made last (one that could not be decoded).
    void dropLastFrame();

    uint32_t frameCount() const { return uint32_t(frames_.size()); }

    // Hands the frames over to the caller, who frees them from then on.
    std::vector<struct_TK_Bitmap> takeFrames();

private:
    // The bitmap a frame of that rectangle is kept in: its place on the
    // screen and its size (1 x 1 just off the screen when nothing of it is
    // on the screen, so that it keeps its timing and draws nothing).
    struct Stored {
        int32_t left, top, width, height;
    };
    Stored storedShape(bool first, int32_t left, int32_t top, int32_t width, int32_t height) const;
    int count(uint64_t *bytes, uint32_t *frames, const Stored &stored) const;
    // Reserves the larger of the frames planned and `madeBytes` made, with
    // `workingBytes` beside them.
    int reserve(uint64_t madeBytes, uint64_t workingBytes);

    int32_t order_;
    uint64_t byteLimit_;
    uint32_t frameLimit_;
    int32_t screenWidth_ = 0;
    int32_t screenHeight_ = 0;
    uint64_t plannedBytes_ = 0;
    uint32_t plannedFrames_ = 0;
    uint64_t madeBytes_ = 0;
    uint64_t workingBytes_ = 0;
    MemoryReservation reservation_;
    std::vector<struct_TK_Bitmap> frames_;
};

}  // namespace tk
