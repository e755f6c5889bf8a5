// Kernel module: frame lists, their items, and destroying them.
#include "kernel/frame_list.h"

#include "kernel/bitmap_store.h"
#include "kernel/handle_checks.h"
#include "kernel/kernel_operations.h"
#include "kernel/object_table.h"

namespace tk {

namespace {

// Made on first use and never destroyed, like the memory table.
ObjectTable<FrameList> &frameLists() {
    static ObjectTable<FrameList> *table = new ObjectTable<FrameList>;
    return *table;
}

}  // namespace

FrameList::FrameList(std::vector<struct_TK_Bitmap> frames)
    : frames_(std::move(frames)), itemNames_(frames_.size()) {}

FrameList::~FrameList() { release(); }

int FrameList::item(uint32_t index, struct_TK_Bitmap *out) {
    if (index >= frames_.size()) return TK_ERR_INVALID_PARAM;
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return TK_ERR_NO_BITMAP;
    MemoryKey &name = itemNames_[index];
    // A name the caller freed is replaced by a new one.
    if (!memoryTable().contains(name)) {
        const MemoryKey fresh = memoryTable().alias(memoryKeyOf(frames_[index]));
        if (fresh.id == 0) return TK_ERR_NO_MEMORY;
        memoryTable().remove(name);
        name = fresh;
    }
    *out = frames_[index];
    out->MemoryId = name.id;
    out->MemoryGeneration = name.generation;
    out->AccessCount = 0;
    return TK_SUCCESS;
}

void FrameList::release() {
    // The records stay as they are, so that a playback reading them on
    // another thread reads no changing field; they name nothing from now on.
    std::lock_guard<std::mutex> lock(mutex_);
    if (released_) return;
    released_ = true;
    for (const struct_TK_Bitmap &frame : frames_) memoryTable().remove(memoryKeyOf(frame));
    for (const MemoryKey &name : itemNames_) memoryTable().remove(name);
}

HBITMAPLIST addFrameList(std::shared_ptr<FrameList> list) {
    return frameLists().add(std::move(list));
}

std::shared_ptr<FrameList> findFrameList(HBITMAPLIST id) { return frameLists().find(id); }

std::shared_ptr<FrameList> removeFrameList(HBITMAPLIST id) { return frameLists().remove(id); }

int getFrameListItem(HBITMAPLIST list, uint32_t index, struct_TK_Bitmap *bitmap,
                     uint32_t structSize) {
    if (!bitmap) return TK_ERR_INVALID_PARAM;
    if (!isHandleSize(structSize)) return TK_ERR_STRUCT_SIZE;
    const std::shared_ptr<FrameList> frames = findFrameList(list);
    if (!frames) return TK_ERR_INVALID_PARAM;
    return frames->item(index, bitmap);
}

int destroyFrameList(HBITMAPLIST list) {
    const std::shared_ptr<FrameList> frames = removeFrameList(list);
    if (!frames) return TK_ERR_INVALID_PARAM;
    // The pixels go now, even while a playback still holds the list.
    frames->release();
    return TK_SUCCESS;
}

}  // namespace tk
