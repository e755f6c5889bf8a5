// Pixels in place: a counted reference to a bitmap's memory, held by a
// client for as long as it works on the pixels.
#include "kernel/bitmap_store.h"
#include "toolkit.h"

TkPixelAccess::TkPixelAccess(const struct_TK_Bitmap *bitmap) {
    tk::MemoryRef memory = tk::resolve(bitmap);
    if (!memory) return;
    data_ = memory->pixels;
    size_ = size_t(bitmap->BytesPerLine) * size_t(bitmap->Height);
    memory_ = std::make_shared<tk::MemoryRef>(std::move(memory));
}
