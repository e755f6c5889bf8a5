/*
 * Gives a decoder its target bitmap while keeping picture and working memory together within one
 * byte budget. Each side is checked against the other's recorded size, so working memory may be
 * declared before or after the bitmap is allocated. A successful allocation also records the
 * pixels, the stride and the memory they belong to.
 */
#include "file/codecs/codec.h"
#include "kernel/bitmap_store.h"

namespace tk {

namespace {

// Bytes of a picture of that shape; 0 for shapes no bitmap can have.
uint64_t bytesOfPicture(int32_t width, int32_t height, int32_t bitsPerPixel) {
    if (height <= 0) return 0;
    return uint64_t(rowStride(width, bitsPerPixel)) * uint64_t(height);
}

}  // namespace

int BitmapSink::setWorkingMemory(uint64_t bytes) {
    // Subtracting after the first test keeps the unsigned arithmetic from wrapping. With a budget
    // of 100 and a picture of 70, a request for 40 fails because 70 exceeds 60.
    if (bytes > budget_ || pictureBytes_ > budget_ - bytes) return TK_ERR_NO_MEMORY;
    // Replaces the earlier figure and does not add to it.
    workingBytes_ = bytes;
    return TK_SUCCESS;
}

int BitmapSink::checkPicture(int32_t width, int32_t height, int32_t bitsPerPixel) const {
    const int limits = checkDimensions(width, height, bitsPerPixel);
    if (limits != TK_SUCCESS) return limits;
    const uint64_t bytes = bytesOfPicture(width, height, bitsPerPixel);
    if (bytes == 0 || bytes > budget_ || workingBytes_ > budget_ - bytes) return TK_ERR_NO_MEMORY;
    return TK_SUCCESS;
}

uint64_t BitmapSink::spareBeside(int32_t width, int32_t height, int32_t bitsPerPixel) const {
    if (checkPicture(width, height, bitsPerPixel) != TK_SUCCESS) return 0;
    // Working memory already declared is not taken off.
    return budget_ - bytesOfPicture(width, height, bitsPerPixel);
}

int BitmapSink::allocate(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t order,
                         const RGBQUAD *palette, uint32_t paletteCount) {
    if (int status = checkPicture(width, height, bitsPerPixel); status != TK_SUCCESS) return status;
    const int status = tk::allocate(bitmap_, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                    palette, paletteCount);
    if (status != TK_SUCCESS) return status;
    auto memory = resolve(bitmap_);
    if (!memory) return TK_FAILURE;
    pixels_ = memory->pixels;
    memory_ = memory;
    stride_ = size_t(bitmap_->BytesPerLine);
    pictureBytes_ = bytesOfPicture(width, height, bitsPerPixel);
    return TK_SUCCESS;
}

}  // namespace tk
