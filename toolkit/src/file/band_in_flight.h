// A band of a picture written by rows, encoded and written to its file on
// a thread of the writer's own while the caller makes the rows that follow
// (decodes the next pictures of a contact sheet): the band's rows are
// copied, so the caller may reuse its memory at once. The band's pieces
// still run on the toolkit's pool, that thread taking part as any caller
// does. One band is in flight at a time: the next waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "atomic_file.h"
#include "file/codecs/row_encoder.h"
#include "toolkit_records.h"

namespace tk {

// Encodes rows [first, first + count) and appends the bytes to the file,
// through `out`. A status: the encoder's, or TK_ERR_FILE_WRITE.
int encodeRows(RowEncoder &encoder, AtomicFile &file, const uint8_t *const *rows,
               const uint8_t *above, int32_t first, int32_t count, std::vector<uint8_t> &out);

class BandInFlight {
public:
    BandInFlight(RowEncoder &encoder, AtomicFile &file) : encoder_(encoder), file_(file) {}
    ~BandInFlight();  // waits for the band in flight and ends the thread
    BandInFlight(const BandInFlight &) = delete;
    BandInFlight &operator=(const BandInFlight &) = delete;

    // Waits until no band is in flight. TK_SUCCESS, or the first failure of
    // any band encoded here.
    int wait();
    // Waits for the band before, copies the rows (`above` is row first - 1,
    // null for the top band) and starts encoding them (or, when no thread
    // can be started, encodes them before it returns). TK_SUCCESS, a band's
    // failure, or TK_ERR_NO_MEMORY when the rows cannot be copied.
    int start(const uint8_t *const *rows, const uint8_t *above, int32_t first, int32_t count,
              size_t rowBytes);

private:
    void run();

    RowEncoder &encoder_;
    AtomicFile &file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;  // a band is copied and not yet taken by the thread
    bool running_ = false;  // the thread encodes a band
    bool stopping_ = false;
    int status_ = TK_SUCCESS;
    std::thread thread_;

    // The band, the thread's while it is in flight.
    std::vector<uint8_t> rows_;
    std::vector<const uint8_t *> rowStarts_;
    std::vector<uint8_t> above_;
    bool hasAbove_ = false;
    int32_t first_ = 0;
    int32_t count_ = 0;
    std::vector<uint8_t> out_;
};

}  // namespace tk
