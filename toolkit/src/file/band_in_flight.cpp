#include "file/band_in_flight.h"

#include <cstring>
#include <new>
#include <system_error>


namespace tk {

int encodeRows(RowEncoder &encoder, AtomicFile &file, const uint8_t *const *rows,
               const uint8_t *above, int32_t first, int32_t count, std::vector<uint8_t> &out) {
    out.clear();
    const int status = encoder.encode(rows, above, first, count, out);
    if (status != TK_SUCCESS) return status;
    return file.write(out.data(), out.size()) ? TK_SUCCESS : TK_ERR_FILE_WRITE;
}

BandInFlight::~BandInFlight() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !waiting_ && !running_; });
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

int BandInFlight::wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !waiting_ && !running_; });
    return status_;
}

int BandInFlight::start(const uint8_t *const *rows, const uint8_t *above, int32_t first,
                        int32_t count, size_t rowBytes) {
    const int before = wait();
    if (before != TK_SUCCESS) return before;
    // No band is in flight: the buffers are the caller's until it starts.
    try {
        rows_.resize(size_t(count) * rowBytes);
        rowStarts_.resize(size_t(count));
        above_.resize(rowBytes);
    } catch (const std::bad_alloc &) {
        return TK_ERR_NO_MEMORY;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint8_t *row = rows_.data() + size_t(i) * rowBytes;
        std::memcpy(row, rows[i], rowBytes);
        rowStarts_[size_t(i)] = row;
    }
    hasAbove_ = above != nullptr;
    if (above) std::memcpy(above_.data(), above, rowBytes);
    first_ = first;
    count_ = count;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error &) {
            // No thread to be had: the band is encoded here and now.
            const int status = encodeRows(encoder_, file_, rowStarts_.data(),
                                          hasAbove_ ? above_.data() : nullptr, first, count, out_);
            if (status_ == TK_SUCCESS) status_ = status;
            return status_;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = true;
    }
    changed_.notify_all();
    return TK_SUCCESS;
}

void BandInFlight::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return waiting_ || stopping_; });
        if (!waiting_) return;
        waiting_ = false;
        running_ = true;
        lock.unlock();
        const int status = encodeRows(encoder_, file_, rowStarts_.data(),
                                      hasAbove_ ? above_.data() : nullptr, first_, count_, out_);
        lock.lock();
        running_ = false;
        if (status_ == TK_SUCCESS) status_ = status;
        changed_.notify_all();
    }
}

}  // namespace tk
