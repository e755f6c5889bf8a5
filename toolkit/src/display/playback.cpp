// Display module: the playback object, which walks a frame list once over a
// canvas bitmap, one state per process call (the order of the states is in
// toolkit_records.h).
//
// The playback keeps a copy of the canvas handle and a reference to the
// list; it finds their pixels anew at every step, so a canvas or list freed
// meanwhile makes the step fail with TK_ERR_NO_BITMAP instead of drawing
// into freed memory. The process call that finds the state "waiting for the
// delay" sleeps until the frame's delay, counted from when the frame was
// drawn, has passed; a cancel-wait call, from any thread, ends that sleep at
// once. The file's loop count is not looked at: the list is played once.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "display/canvas_compose.h"
#include "display/display_operations.h"
#include "kernel/frame_list.h"
#include "kernel/kernel_operations.h"
#include "kernel/object_table.h"

namespace tk {

namespace {

using Clock = std::chrono::steady_clock;

// Files ask for delays too short to be seen; such a frame stays this long.
constexpr uint32_t kShortestDelay = 20;
constexpr uint32_t kDelayOfShortFrames = 100;

uint32_t effectiveDelay(uint32_t delay) {
    return delay < kShortestDelay ? kDelayOfShortFrames : delay;
}

RECT unite(const RECT &a, const RECT &b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

class Playback {
public:
    Playback(const struct_TK_Bitmap &canvas, std::shared_ptr<FrameList> list)
        : canvas_(canvas), background_(canvas.BackgroundColor), list_(std::move(list)) {}

    int process(uint32_t *state);
    void cancelWait() {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_ = true;
        wake_.notify_all();
    }
    RECT takeUpdate(bool clear) {
        std::lock_guard<std::mutex> lock(mutex_);
        const RECT update = update_;
        if (clear) update_ = RECT{0, 0, 0, 0};
        return update;
    }
    int end(uint32_t mode);
    // Wakes a process call sleeping on another thread; it returns at once.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        wake_.notify_all();
    }

private:
    // The step out of `state_`; the new state on success.
    int advance(std::unique_lock<std::mutex> &lock);
    int clearCanvas();
    int render();
    int dispose();
    const struct_TK_Bitmap &frame() const { return list_->frame(frameIndex_); }

    struct_TK_Bitmap canvas_;
    COLORREF background_;
    std::shared_ptr<FrameList> list_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool started_ = false;
    uint32_t state_ = TK_PLAYBACK_PRE_CLEAR;
    uint32_t frameIndex_ = 0;
    bool frameOnCanvas_ = false;  // drawn and not yet disposed of
    KeptArea underFrame_;         // what a frame disposed to "previous" covered
    RECT update_{0, 0, 0, 0};
    Clock::time_point deadline_{};
    bool cancelled_ = false;
    bool closed_ = false;
};

int Playback::clearCanvas() {
    auto memory = resolve(&canvas_);
    if (!memory) return TK_ERR_NO_BITMAP;
    const RECT whole{0, 0, canvas_.Width, canvas_.Height};
    fillArea(&canvas_, memory, whole, background_);
    update_ = unite(update_, whole);
    return TK_SUCCESS;
}

int Playback::render() {
    auto memory = resolve(&canvas_);
    if (!memory) return TK_ERR_NO_BITMAP;
    const struct_TK_Bitmap &current = frame();
    auto frameMemory = resolve(&current);
    if (!frameMemory) return TK_ERR_NO_BITMAP;
    underFrame_ = KeptArea{};
    if (current.FrameDisposal == TK_DISPOSE_PREVIOUS) {
        const RECT area = clipToCanvas(&canvas_, current.FrameLeft, current.FrameTop, current.Width,
                                       current.Height);
        if (!keepArea(&canvas_, memory, area, &underFrame_)) return TK_ERR_NO_MEMORY;
    }
    const RECT changed = layFrame(&canvas_, memory, &current, frameMemory, background_);
    update_ = unite(update_, changed);
    frameOnCanvas_ = true;
    return TK_SUCCESS;
}

int Playback::dispose() {
    if (!frameOnCanvas_) return TK_SUCCESS;
    const struct_TK_Bitmap &current = frame();
    const RECT area =
        clipToCanvas(&canvas_, current.FrameLeft, current.FrameTop, current.Width, current.Height);
    if (current.FrameDisposal == TK_DISPOSE_BACKGROUND ||
        current.FrameDisposal == TK_DISPOSE_PREVIOUS) {
        auto memory = resolve(&canvas_);
        if (!memory) return TK_ERR_NO_BITMAP;
        if (current.FrameDisposal == TK_DISPOSE_BACKGROUND)
            fillArea(&canvas_, memory, area, background_);
        else
            putBack(&canvas_, memory, underFrame_);
        update_ = unite(update_, area);
    }
    underFrame_ = KeptArea{};
    frameOnCanvas_ = false;
    return TK_SUCCESS;
}

int Playback::advance(std::unique_lock<std::mutex> &lock) {
    switch (state_) {
        case TK_PLAYBACK_PRE_CLEAR:
            if (int status = clearCanvas(); status != TK_SUCCESS) return status;
            return TK_PLAYBACK_POST_CLEAR;
        case TK_PLAYBACK_POST_CLEAR:
        case TK_PLAYBACK_POST_DISPOSE:
            cancelled_ = false;
            return TK_PLAYBACK_PRE_RENDER;
        case TK_PLAYBACK_PRE_RENDER:
            if (int status = render(); status != TK_SUCCESS) return status;
            return TK_PLAYBACK_RENDER;
        case TK_PLAYBACK_RENDER:
            deadline_ =
                Clock::now() + std::chrono::milliseconds(effectiveDelay(frame().FrameDelay));
            return TK_PLAYBACK_POST_RENDER;
        case TK_PLAYBACK_POST_RENDER:
            return (frame().FrameFlags & TK_FRAME_USER_INPUT) ? TK_PLAYBACK_WAIT_INPUT
                                                              : TK_PLAYBACK_WAIT_DELAY;
        case TK_PLAYBACK_WAIT_INPUT:
            return TK_PLAYBACK_WAIT_DELAY;
        case TK_PLAYBACK_WAIT_DELAY:
            // Sleeps, never spins: only the deadline, a cancel-wait or a
            // destroy wakes it.
            wake_.wait_until(lock, deadline_, [&] { return cancelled_ || closed_; });
            return TK_PLAYBACK_DELAY_OVER;
        case TK_PLAYBACK_DELAY_OVER:
            return frameIndex_ + 1 < list_->frameCount() ? TK_PLAYBACK_PRE_DISPOSE
                                                         : TK_PLAYBACK_END;
        case TK_PLAYBACK_PRE_DISPOSE:
            if (int status = dispose(); status != TK_SUCCESS) return status;
            ++frameIndex_;
            return TK_PLAYBACK_POST_DISPOSE;
        default:
            return TK_PLAYBACK_END;
    }
}

int Playback::process(uint32_t *state) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (closed_) return TK_ERR_INVALID_PARAM;
    if (!started_) {
        started_ = true;
        *state = state_ = TK_PLAYBACK_PRE_CLEAR;
        return TK_SUCCESS;
    }
    const int next = advance(lock);
    if (next < 0) return next;  // the state stays where it was
    *state = state_ = uint32_t(next);
    return TK_SUCCESS;
}

int Playback::end(uint32_t mode) {
    if (mode != TK_PLAYBACK_END_KEEP && mode != TK_PLAYBACK_END_DISPOSE)
        return TK_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode == TK_PLAYBACK_END_DISPOSE) {
        if (int status = dispose(); status != TK_SUCCESS) return status;
    }
    started_ = true;
    state_ = TK_PLAYBACK_END;
    wake_.notify_all();
    return TK_SUCCESS;
}

// Made on first use and never destroyed.
ObjectTable<Playback> &playbacks() {
    static ObjectTable<Playback> *table = new ObjectTable<Playback>;
    return *table;
}

}  // namespace

int createPlayback(HPLAYBACK *playback, struct_TK_Bitmap *canvas, HBITMAPLIST list,
                   uint32_t flags) {
    if (!playback || !canvas || flags != 0) return TK_ERR_INVALID_PARAM;
    if (!resolve(canvas)) return TK_ERR_NO_BITMAP;
    if (!isCanvasFormat(canvas)) return TK_ERR_INVALID_PARAM;
    std::shared_ptr<FrameList> frames = findFrameList(list);
    if (!frames || frames->frameCount() == 0) return TK_ERR_INVALID_PARAM;
    std::shared_ptr<Playback> made;
    try {
        made = std::make_shared<Playback>(*canvas, std::move(frames));
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    const HPLAYBACK id = playbacks().add(std::move(made));
    if (id == 0) return TK_ERR_NO_MEMORY;
    *playback = id;
    return TK_SUCCESS;
}

int processPlayback(HPLAYBACK playback, uint32_t *state) {
    if (!state) return TK_ERR_INVALID_PARAM;
    const std::shared_ptr<Playback> found = playbacks().find(playback);
    if (!found) return TK_ERR_INVALID_PARAM;
    return found->process(state);
}

int cancelPlaybackWait(HPLAYBACK playback) {
    const std::shared_ptr<Playback> found = playbacks().find(playback);
    if (!found) return TK_ERR_INVALID_PARAM;
    found->cancelWait();
    return TK_SUCCESS;
}

int getPlaybackUpdateRect(HPLAYBACK playback, RECT *rect, uint32_t clear) {
    if (!rect || clear > 1) return TK_ERR_INVALID_PARAM;
    const std::shared_ptr<Playback> found = playbacks().find(playback);
    if (!found) return TK_ERR_INVALID_PARAM;
    *rect = found->takeUpdate(clear != 0);
    return TK_SUCCESS;
}

int endPlayback(HPLAYBACK playback, uint32_t mode) {
    const std::shared_ptr<Playback> found = playbacks().find(playback);
    if (!found) return TK_ERR_INVALID_PARAM;
    return found->end(mode);
}

int destroyPlayback(HPLAYBACK playback, HBITMAPLIST *list) {
    const std::shared_ptr<Playback> found = playbacks().remove(playback);
    if (!found) return TK_ERR_INVALID_PARAM;
    found->close();
    if (list && *list != 0) {
        destroyFrameList(*list);
        *list = 0;
    }
    return TK_SUCCESS;
}

}  // namespace tk
