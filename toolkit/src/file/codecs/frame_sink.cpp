/*
 * Allocates the bitmaps of a frame list while holding them to a byte limit, a frame limit and the
 * shared memory budget. setScreen must come first; planFrame may then count the frames ahead, and
 * addFrame or addPicture makes them. Planning and making keep separate totals but size a frame
 * through the same storedShape and count, so a frame costs the same in both. Totals change only
 * once a step has succeeded, and takeFrames passes the bitmaps on and gives the reservation back.
 */
#include "file/codecs/frame_sink.h"

#include <algorithm>
#include <new>

#include "kernel/bitmap_store.h"
#include "kernel/pixel_convert.h"
#include "vector_room.h"

namespace tk {

namespace {

constexpr int32_t kFrameBits = 32;
constexpr size_t kFrameBytesPerPixel = 4;

uint64_t bytesOf(int32_t width, int32_t height) {
    return uint64_t(rowStride(width, kFrameBits)) * uint64_t(height);
}

}  // namespace

// Any order other than TK_ORDER_RGB is taken as TK_ORDER_BGR.
FrameSink::FrameSink(int32_t order, uint64_t byteLimit, uint32_t frameLimit)
    : order_(order == TK_ORDER_RGB ? TK_ORDER_RGB : TK_ORDER_BGR),
      byteLimit_(byteLimit),
      frameLimit_(frameLimit) {}

// The list holds plain records, so their pixels must be released one by one.
FrameSink::~FrameSink() {
    for (struct_TK_Bitmap &frame : frames_) release(&frame);
}

int FrameSink::setScreen(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return TK_ERR_FILE_CORRUPT;
    const int limits = checkDimensions(width, height, kFrameBits);
    if (limits != TK_SUCCESS) return limits;
    // The first frame is stored at the size of the screen, so a screen over the byte limit could
    // not hold even that one.
    if (bytesOf(width, height) > byteLimit_) return TK_ERR_NO_MEMORY;
    screenWidth_ = width;
    screenHeight_ = height;
    return TK_SUCCESS;
}

// On a 100 x 80 screen, a later frame at (90, -5) of 20 x 10 is stored as 10 x 5 at (90, 0). A
// negative width or height counts as 0 and so ends in the 1 x 1 case.
FrameSink::Stored FrameSink::storedShape(bool first, int32_t left, int32_t top, int32_t width,
                                         int32_t height) const {
    if (first) return Stored{0, 0, screenWidth_, screenHeight_};
    // 64-bit sums: a frame's rectangle may lie anywhere.
    const int64_t x0 = std::max<int64_t>(left, 0);
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(left) + std::max(width, 0), screenWidth_);
    const int64_t y1 = std::min<int64_t>(int64_t(top) + std::max(height, 0), screenHeight_);
    if (x0 >= x1 || y0 >= y1) return Stored{screenWidth_, screenHeight_, 1, 1};
    return Stored{int32_t(x0), int32_t(y0), int32_t(x1 - x0), int32_t(y1 - y0)};
}

int FrameSink::count(uint64_t *bytes, uint32_t *frames, const Stored &stored) const {
    const uint64_t frameBytes = bytesOf(stored.width, stored.height);
    // Compares by subtraction, so that the sum cannot wrap; testing frameBytes against the limit
    // first keeps the subtraction from going below zero.
    if (*frames >= frameLimit_ || frameBytes > byteLimit_ || *bytes > byteLimit_ - frameBytes)
        return TK_ERR_NO_MEMORY;
    *bytes += frameBytes;
    ++*frames;
    return TK_SUCCESS;
}

// Takes the larger total, not the sum, because the frames made are the planned ones coming into
// being. With 3000 bytes planned, 1000 made and 500 of working memory, 3500 are reserved; without
// a plan, the bytes made decide.
int FrameSink::reserve(uint64_t madeBytes, uint64_t workingBytes) {
    return reservation_.resize(std::max(plannedBytes_, madeBytes) + workingBytes)
               ? TK_SUCCESS
               : TK_ERR_NO_MEMORY;
}

int FrameSink::planFrame(int32_t left, int32_t top, int32_t width, int32_t height) {
    if (screenWidth_ <= 0) return TK_ERR_INVALID_PARAM;
    const Stored stored = storedShape(plannedFrames_ == 0, left, top, width, height);
    // Counted on copies, so a refused frame leaves the plan as it was. Nothing is reserved here,
    // only tested against the budget.
    uint64_t bytes = plannedBytes_;
    uint32_t frames = plannedFrames_;
    if (int status = count(&bytes, &frames, stored); status != TK_SUCCESS) return status;
    // A list that cannot fit the budget is refused while it is planned.
    if (!memoryBudgetFits(std::max(bytes, madeBytes_) + workingBytes_)) return TK_ERR_NO_MEMORY;
    plannedBytes_ = bytes;
    plannedFrames_ = frames;
    return TK_SUCCESS;
}

int FrameSink::setWorkingMemory(uint64_t bytes) {
    if (int status = reserve(madeBytes_, bytes); status != TK_SUCCESS) return status;
    // Stored only after the reservation succeeded, since later calls to reserve add this figure
    // again.
    workingBytes_ = bytes;
    return TK_SUCCESS;
}

int FrameSink::addFrame(const FrameProperties &properties, FramePixels *pixels) {
    if (!pixels || screenWidth_ <= 0) return TK_ERR_INVALID_PARAM;
    *pixels = FramePixels{};
    const bool first = frames_.empty();
    const Stored stored =
        storedShape(first, properties.left, properties.top, properties.width, properties.height);
    uint64_t bytes = madeBytes_;
    uint32_t frames = uint32_t(frames_.size());
    if (int status = count(&bytes, &frames, stored); status != TK_SUCCESS) return status;
    if (int status = reserve(bytes, workingBytes_); status != TK_SUCCESS) return status;
    try {
        // Room in the list is made before the pixels exist, so that the push_back below cannot
        // throw and leak them.
        reserveRoom(frames_, frames_.size() + 1);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }

    struct_TK_Bitmap frame{};
    const int status =
        allocate(&frame, stored.width, stored.height, kFrameBits, order_, TK_TOP_LEFT, nullptr, 0);
    if (status != TK_SUCCESS) return status;
    frame.FrameLeft = stored.left;
    frame.FrameTop = stored.top;
    frame.FrameDelay = properties.delay;
    frame.FrameDisposal = properties.disposal;
    frame.FrameFlags = properties.flags;
    // The part of the screen left uncovered by the first frame shows through it.
    const bool coversScreen = properties.left <= 0 && properties.top <= 0 &&
                              int64_t(properties.left) + properties.width >= screenWidth_ &&
                              int64_t(properties.top) + properties.height >= screenHeight_;
    // Without the flag, a player would draw the uncovered, fully transparent pixels as a
    // replacement for what lies beneath.
    if (first && !coversScreen) frame.FrameFlags |= TK_FRAME_TRANSPARENT;

    // The visible part of the frame's rectangle, in its own coordinates.
    const int64_t x0 = std::max<int64_t>(properties.left, 0);
    const int64_t y0 = std::max<int64_t>(properties.top, 0);
    const int64_t x1 =
        std::min<int64_t>(int64_t(properties.left) + std::max(properties.width, 0), screenWidth_);
    const int64_t y1 =
        std::min<int64_t>(int64_t(properties.top) + std::max(properties.height, 0), screenHeight_);
    auto memory = resolve(&frame);
    if (!memory) {
        release(&frame);
        return TK_FAILURE;
    }
    // A frame wholly off the screen leaves `pixels` empty but still joins the list, with its delay
    // and disposal.
    if (x0 < x1 && y0 < y1) {
        pixels->left = int32_t(x0 - properties.left);
        pixels->top = int32_t(y0 - properties.top);
        pixels->width = int32_t(x1 - x0);
        pixels->height = int32_t(y1 - y0);
        pixels->stride = size_t(frame.BytesPerLine);
        // The stored bitmap of a later frame begins at its visible part, so both offsets are 0.
        // The first frame's bitmap begins at the screen's corner: placed at (10, 20), its pixels
        // start 20 rows down and 40 bytes in.
        pixels->origin = memory->pixels + size_t(y0 - stored.top) * pixels->stride +
                         size_t(x0 - stored.left) * kFrameBytesPerPixel;
    }
    frames_.push_back(frame);
    madeBytes_ = bytes;
    return TK_SUCCESS;
}

int FrameSink::addPicture(FrameProperties properties, const struct_TK_Bitmap *picture) {
    auto memory = resolve(picture);
    if (!memory) return TK_ERR_NO_BITMAP;
    // The size must be set before addFrame, which clips by it.
    properties.width = picture->Width;
    properties.height = picture->Height;
    FramePixels pixels;
    if (int status = addFrame(properties, &pixels); status != TK_SUCCESS) return status;
    if (pixels.empty()) return TK_SUCCESS;
    std::vector<uint8_t> bgra;
    try {
        bgra.resize(size_t(picture->Width) * kFrameBytesPerPixel);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    const bool rgbOrder = order_ == TK_ORDER_RGB;
    // Rows and columns here are the picture's own: a picture placed at top -5 starts with its row
    // 5, and the columns left of the screen are skipped in the same way.
    for (int32_t y = pixels.top; y < pixels.top + pixels.height; ++y) {
        readRowBGRA(picture, memory, y, bgra.data());
        const uint8_t *in = bgra.data() + size_t(pixels.left) * kFrameBytesPerPixel;
        uint8_t *out = pixels.row(y);
        for (int32_t x = 0; x < pixels.width; ++x, in += 4, out += 4) {
            out[0] = rgbOrder ? in[2] : in[0];
            out[1] = in[1];
            out[2] = rgbOrder ? in[0] : in[2];
            out[3] = in[3];
        }
    }
    return TK_SUCCESS;
}

void FrameSink::dropLastFrame() {
    if (frames_.empty()) return;
    struct_TK_Bitmap &last = frames_.back();
    // The bitmap has its stored, clipped size, so this takes off exactly what count added. It must
    // be read before the release.
    madeBytes_ -= bytesOf(last.Width, last.Height);
    release(&last);
    frames_.pop_back();
}

std::vector<struct_TK_Bitmap> FrameSink::takeFrames() {
    std::vector<struct_TK_Bitmap> taken;
    // The swap leaves the sink's list empty, so the destructor does not free frames that now
    // belong to the caller.
    taken.swap(frames_);
    madeBytes_ = 0;
    plannedBytes_ = 0;
    workingBytes_ = 0;
    reservation_.resize(0);
    return taken;
}

}  // namespace tk
