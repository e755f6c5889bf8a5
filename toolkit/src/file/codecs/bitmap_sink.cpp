#include <algorithm>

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

uint64_t BitmapSink::budget() const { return std::min(budget_, memoryBudgetLimit()); }

bool BitmapSink::fits(uint64_t first, uint64_t second) const {
    const uint64_t total = first > UINT64_MAX - second ? UINT64_MAX : first + second;
    return total <= budget_ && memoryBudgetFits(total);
}

int BitmapSink::reserve(uint64_t bytes) {
    // What the load's reservation holds for others than this sink.
    const uint64_t others = reservation_->bytes() - reservedBytes_;
    // Only the load's first reservation may wait: one that holds memory
    // either fits beside the others or is refused.
    const bool first = reservation_->bytes() == 0;
    if (!reservation_->resize(others + bytes, mayWait_ && first)) return TK_ERR_NO_MEMORY;
    reservedBytes_ = bytes;
    return TK_SUCCESS;
}

int BitmapSink::setWorkingMemory(uint64_t bytes) {
    // The picture checked before comes with the working memory, so that a
    // load that may wait reserves both at its first reservation.
    const uint64_t picture = std::max(pictureBytes_, plannedBytes_);
    if (!fits(picture, bytes)) return TK_ERR_NO_MEMORY;
    if (int status = reserve(picture + bytes); status != TK_SUCCESS) return status;
    workingBytes_ = bytes;
    return TK_SUCCESS;
}

int BitmapSink::checkPicture(int32_t width, int32_t height, int32_t bitsPerPixel) const {
    const int limits = checkDimensions(width, height, bitsPerPixel);
    if (limits != TK_SUCCESS) return limits;
    const uint64_t bytes = bytesOfPicture(width, height, bitsPerPixel);
    if (bytes == 0 || !fits(bytes, workingBytes_)) return TK_ERR_NO_MEMORY;
    plannedBytes_ = bytes;
    return TK_SUCCESS;
}

uint64_t BitmapSink::spareBeside(int32_t width, int32_t height, int32_t bitsPerPixel) const {
    if (checkPicture(width, height, bitsPerPixel) != TK_SUCCESS) return 0;
    return budget() - bytesOfPicture(width, height, bitsPerPixel);
}

int BitmapSink::allocate(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t order,
                         const RGBQUAD *palette, uint32_t paletteCount) {
    if (int status = checkPicture(width, height, bitsPerPixel); status != TK_SUCCESS) return status;
    const uint64_t bytes = bytesOfPicture(width, height, bitsPerPixel);
    if (int reserved = reserve(workingBytes_ + bytes); reserved != TK_SUCCESS) return reserved;
    plannedBytes_ = 0;
    const int status = tk::allocate(bitmap_, width, height, bitsPerPixel, order, TK_TOP_LEFT,
                                    palette, paletteCount);
    pictureBytes_ = bytes;  // reserved from here on, whether the allocation succeeds or not
    if (status != TK_SUCCESS) return status;
    auto memory = resolve(bitmap_);
    if (!memory) return TK_FAILURE;
    pixels_ = memory->pixels;
    memory_ = memory;
    stride_ = size_t(bitmap_->BytesPerLine);
    return TK_SUCCESS;
}

}  // namespace tk
