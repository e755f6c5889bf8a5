#include "sheet_bands.h"

#include <algorithm>
#include <new>

SheetBands::SheetBands(int width, int bandHeight, std::vector<int> cells, int tail, int slots,
                       COLORREF background, RowSink &sink)
    : width_(width),
      bandHeight_(bandHeight),
      tail_(tail),
      slots_(std::max(1, std::min<int>(slots, int(cells.size())))),
      stride_(ptrdiff_t(width) * 3),
      slotBytes_(size_t(width) * 3 * size_t(bandHeight)),
      blue_(GetBValue(background)),
      green_(GetGValue(background)),
      red_(GetRValue(background)),
      remaining_(std::move(cells)),
      sink_(sink) {
    try {
        memory_.resize(slotBytes_ * size_t(slots_));
    } catch (const std::bad_alloc &) {
        memory_.clear();
        return;
    }
    clear(memory_.data(), bandHeight_ * slots_);
}

void SheetBands::clear(uint8_t *rows, int count) {
    // The first row is filled pixel by pixel, the others copied from it.
    uint8_t *first = rows;
    for (int x = 0; x < width_; ++x) {
        first[3 * x] = blue_;
        first[3 * x + 1] = green_;
        first[3 * x + 2] = red_;
    }
    for (int y = 1; y < count; ++y) std::copy(first, first + stride_, rows + y * stride_);
}

uint8_t *SheetBands::acquire(int band) {
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] { return failed_ || band < next_ + slots_; });
    return failed_ ? nullptr : slot(band);
}

void SheetBands::cellDone(int band) {
    std::unique_lock<std::mutex> lock(mutex_);
    --remaining_[size_t(band)];
    if (!flushing_) flush(lock);
}

void SheetBands::flush(std::unique_lock<std::mutex> &lock) {
    flushing_ = true;
    const int bands = int(remaining_.size());
    while (!failed_ && next_ < bands && remaining_[size_t(next_)] <= 0) {
        uint8_t *rows = slot(next_);
        // The sink is called without the lock: the other workers go on
        // painting the bands that have room meanwhile.
        lock.unlock();
        const bool written = handOver(rows, bandHeight_);
        if (written) clear(rows, bandHeight_);
        lock.lock();
        if (!written) failed_ = true;
        ++next_;
        moved_.notify_all();
    }
    flushing_ = false;
}

bool SheetBands::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    moved_.wait(lock, [&] { return !flushing_; });
    flush(lock);
    if (failed_) return false;
    lock.unlock();
    if (tail_ > 0) {
        std::vector<uint8_t> rows(size_t(stride_) * size_t(tail_));
        clear(rows.data(), tail_);
        if (!handOver(rows.data(), tail_)) return false;
    }
    return sink_.finish();
}

bool SheetBands::handOver(const uint8_t *rows, int count) {
    // A band of large cells is hundreds of megabytes; a sink that copies
    // what it is given to encode it beside the caller copies no more than a
    // piece of about kPieceBytes at a time.
    const int piece = int(std::clamp<ptrdiff_t>(kPieceBytes / stride_, 1, count));
    for (int done = 0; done < count; done += piece)
        if (!sink_.write(rows + done * stride_, stride_, std::min(piece, count - done)))
            return false;
    return true;
}

bool SheetBands::failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}
