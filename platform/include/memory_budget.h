// One memory budget for the whole process, shared by every thread: the bytes
// that loads in flight hold (the picture being decoded, the working memory
// of its decoder and libraries, the full-size picture a sized load decodes
// before it reduces it, a frame list being filled, a movie frame being
// converted). A load reserves its bytes before it allocates them and gives
// them back when it ends; what it hands its caller is the caller's from then
// on and no longer counted. The toolkit and the movie library both reserve
// here, so that many threads loading at once stay within one limit.
#pragma once

#include <cstdint>

// Bytes one load holds of the budget. A reservation that grows past the
// budget is refused, and holds what it held before.
class MemoryReservation {
public:
    MemoryReservation();
    ~MemoryReservation();  // gives back what it holds
    MemoryReservation(const MemoryReservation &) = delete;
    MemoryReservation &operator=(const MemoryReservation &) = delete;

    // Holds `total` bytes in place of what it held. Giving back always
    // succeeds. Growing is refused when `total` alone is over the budget, or
    // when it does not fit beside what other loads hold. With `mayWait`, a
    // reservation that holds nothing yet, on a thread that holds no other,
    // waits instead until enough is given back: a load that already holds
    // memory never waits, so loads waiting on each other cannot deadlock.
    bool resize(uint64_t total, bool mayWait = false);
    uint64_t bytes() const { return bytes_; }

private:
    uint64_t bytes_ = 0;
};

// True when `bytes` fit the budget alone, as a load's whole reservation;
// false otherwise, remembered for the thread's message as a refusal.
bool memoryBudgetFits(uint64_t bytes);

// The budget's size in bytes (1 GiB unless a test sets another).
uint64_t memoryBudgetLimit();
// Bytes reserved by all loads in flight now, and the most ever reserved at
// once (the high-water mark).
uint64_t memoryBudgetInUse();
uint64_t memoryBudgetPeak();
// The bytes the last refused reservation of the calling thread asked for,
// since its latest reservation began; 0 when none was refused.
uint64_t memoryBudgetRefusedBytes();
// Words that name the budget for a message, with what the calling thread's
// last refused reservation asked for: "needs 2.3 GiB, over the 1 GiB memory
// budget", or "the 1 GiB memory budget" when none was refused. Valid until
// the thread's next call.
const char *memoryBudgetText();

// For tests: a budget of `bytes` (0 restores the default), and the
// high-water mark started again from what is reserved now.
void setMemoryBudgetLimitForTests(uint64_t bytes);
void resetMemoryBudgetPeakForTests();
