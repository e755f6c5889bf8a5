// Frame lists: the frames of an animated picture, each a bitmap handle
// naming pixel memory the list owns, and the table that names the lists by
// id.
//
// An id is never given out twice, so the handle of a destroyed list names
// nothing from then on. A list is held by counted references, like pixel
// memory: a playback walking a list keeps its records while a destroy on
// another thread frees its frames (the playback then finds them gone).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "kernel/memory_table.h"
#include "toolkit_records.h"

namespace tk {

class FrameList {
public:
    // Takes over the frames (each names its own memory); the first frame is
    // the size of the screen.
    explicit FrameList(std::vector<struct_TK_Bitmap> frames);
    ~FrameList();  // frees what is left
    FrameList(const FrameList &) = delete;
    FrameList &operator=(const FrameList &) = delete;

    uint32_t frameCount() const { return uint32_t(frames_.size()); }
    // The record of frame `index` as the list holds it (its memory may have
    // been freed since, by a destroy).
    const struct_TK_Bitmap &frame(uint32_t index) const { return frames_[index]; }

    // A handle for frame `index` that names the frame's pixels under a name
    // of its own: freeing it leaves the list whole, and it names nothing
    // once the list is destroyed. The same name is handed out again while
    // it lives. TK_ERR_NO_BITMAP once the list is destroyed.
    int item(uint32_t index, struct_TK_Bitmap *out);

    // Frees every frame and every name handed out; the list is empty of
    // pixels from then on.
    void release();

private:
    std::mutex mutex_;
    std::vector<struct_TK_Bitmap> frames_;
    std::vector<MemoryKey> itemNames_;  // per frame; id 0 before one is handed out
    bool released_ = false;
};

// Files a list under a new id; 0 when no id is left or memory runs out.
HBITMAPLIST addFrameList(std::shared_ptr<FrameList> list);
// The list filed under the id, or null.
std::shared_ptr<FrameList> findFrameList(HBITMAPLIST id);
// Takes the list out of the table (null when the id names none).
std::shared_ptr<FrameList> removeFrameList(HBITMAPLIST id);

}  // namespace tk
