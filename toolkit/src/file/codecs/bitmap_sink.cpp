#include "file/codecs/codec.h"
#include "kernel/bitmap_store.h"

namespace tk {

int BitmapSink::allocate(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t order,
                         const RGBQUAD *palette, uint32_t paletteCount) {
    const int status = tk::allocate(bitmap_, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                    palette, paletteCount);
    if (status != TK_SUCCESS) return status;
    auto memory = resolve(bitmap_);
    if (!memory) return TK_FAILURE;
    pixels_ = memory->pixels;
    memory_ = memory;
    stride_ = size_t(bitmap_->BytesPerLine);
    return TK_SUCCESS;
}

}  // namespace tk
