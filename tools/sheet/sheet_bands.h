// The rows of one page of a contact sheet, held a few bands at a time. A
// band is one row of cells with the gap above it and the labels under it;
// workers paint their cells into it, each into its own rectangle (cells do
// not overlap, so no lock is taken while painting), and the band goes to the
// sink, in order, as soon as its last cell is painted. Its memory then takes
// a later band, so a page of any height holds only `slots` bands.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "row_sink.h"
#include "win_types.h"

class SheetBands {
public:
    // `cells[b]` is the number of cells band b waits for; `tail` rows of
    // background close the page under the last band.
    SheetBands(int width, int bandHeight, std::vector<int> cells, int tail, int slots,
               COLORREF background, RowSink &sink);
    SheetBands(const SheetBands &) = delete;
    SheetBands &operator=(const SheetBands &) = delete;

    // False when the bands' memory could not be had.
    bool ok() const { return !memory_.empty(); }
    // Bytes from one row of a band to the next.
    ptrdiff_t stride() const { return stride_; }
    // The top-left pixel of band `band`, waiting until the bands before it
    // leave it room; null once the sink has failed (nothing more is painted).
    uint8_t *acquire(int band);
    // One cell of `band` is painted. The band, and every finished band after
    // it, is handed to the sink when the bands before it have been.
    void cellDone(int band);
    // Every cell is painted (or given up): the bands left and the tail go to
    // the sink, which is finished. False when the sink failed.
    bool finish();
    // True once the sink has refused rows: the workers stop.
    bool failed() const;

private:
    uint8_t *slot(int band) { return memory_.data() + size_t(band % slots_) * slotBytes_; }
    void clear(uint8_t *rows, int count);
    // Gives `count` rows to the sink, in pieces of about kPieceBytes.
    bool handOver(const uint8_t *rows, int count);
    static constexpr ptrdiff_t kPieceBytes = ptrdiff_t(32) << 20;
    // Hands over the finished bands from next_ on; called with lock held,
    // by one thread at a time.
    void flush(std::unique_lock<std::mutex> &lock);

    const int width_, bandHeight_, tail_, slots_;
    const ptrdiff_t stride_;
    const size_t slotBytes_;
    const uint8_t blue_, green_, red_;
    std::vector<int> remaining_;
    std::vector<uint8_t> memory_;
    RowSink &sink_;

    mutable std::mutex mutex_;
    std::condition_variable moved_;
    int next_ = 0;           // the first band not yet handed over
    bool flushing_ = false;  // a thread is handing bands over
    bool failed_ = false;
};
