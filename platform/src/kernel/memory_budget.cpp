/*
 * Keeps one process-wide count of reserved bytes under a limit. A MemoryReservation changes its
 * share through resize, which updates the count under the shared mutex and wakes waiting threads
 * when bytes come back. A refusal is remembered per thread instead, so that memoryBudgetText can
 * word it afterwards on the thread that met it. Only numbers are kept here; no picture memory is
 * allocated.
 */
#include "memory_budget.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>

#include "picture_limits.h"

namespace {

struct Budget {
    std::mutex mutex;
    std::condition_variable givenBack;
    uint64_t limit = PictureLimits::loadMemoryBudget;
    uint64_t inUse = 0;
    uint64_t peak = 0;
};

Budget &budget() {
    static Budget shared;
    return shared;
}

// Reservations of the calling thread that hold bytes: a thread that holds
// any may not wait for more.
thread_local int holdingHere = 0;
thread_local uint64_t refusedHere = 0;

}  // namespace

MemoryReservation::MemoryReservation() { refusedHere = 0; }

MemoryReservation::~MemoryReservation() { resize(0); }

bool MemoryReservation::resize(uint64_t total, bool mayWait) {
    Budget &shared = budget();
    std::unique_lock lock(shared.mutex);
    if (total <= bytes_) {
        shared.inUse -= bytes_ - total;
        if (bytes_ != 0 && total == 0) --holdingHere;
        bytes_ = total;
        lock.unlock();
        shared.givenBack.notify_all();
        return true;
    }
    const uint64_t more = total - bytes_;
    // The first test keeps the subtraction from wrapping, as more is never above total. With a
    // limit of 100, 70 in use and a share growing from 20 to 60, 70 is above 100 - 40, so it does
    // not fit.
    const auto fits = [&] { return total <= shared.limit && shared.inUse <= shared.limit - more; };
    // Threads that hold bytes while waiting for more could wait on each other for ever, so only an
    // empty-handed one waits. A limit lowered below total also ends the wait, and the check below
    // then refuses.
    if (!fits() && mayWait && bytes_ == 0 && holdingHere == 0 && total <= shared.limit)
        shared.givenBack.wait(lock, [&] { return total > shared.limit || fits(); });
    if (!fits()) {
        refusedHere = total;
        return false;
    }
    if (bytes_ == 0) ++holdingHere;
    shared.inUse += more;
    bytes_ = total;
    if (shared.inUse > shared.peak) shared.peak = shared.inUse;
    return true;
}

// Compares with the limit alone, whatever is in use, and reserves nothing.
bool memoryBudgetFits(uint64_t bytes) {
    if (bytes <= memoryBudgetLimit()) return true;
    refusedHere = bytes;
    return false;
}

uint64_t memoryBudgetLimit() {
    std::lock_guard lock(budget().mutex);
    return budget().limit;
}

uint64_t memoryBudgetInUse() {
    std::lock_guard lock(budget().mutex);
    return budget().inUse;
}

uint64_t memoryBudgetPeak() {
    std::lock_guard lock(budget().mutex);
    return budget().peak;
}

uint64_t memoryBudgetRefusedBytes() { return refusedHere; }

void setMemoryBudgetLimitForTests(uint64_t bytes) {
    {
        std::lock_guard lock(budget().mutex);
        budget().limit = bytes ? bytes : PictureLimits::loadMemoryBudget;
    }
    budget().givenBack.notify_all();
}

void resetMemoryBudgetPeakForTests() {
    std::lock_guard lock(budget().mutex);
    // Restarts from the present use, so that the peak does not fall below it.
    budget().peak = budget().inUse;
}

namespace {

// A size as a person reads it: in the largest unit it reaches, whole where
// it is, else with one decimal, rounded up (a need just over the budget
// never reads as the budget itself).
std::string sizeText(uint64_t bytes) {
    static constexpr const char *kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    uint64_t scale = 1;
    while (unit + 1 < int(std::size(kUnits)) && bytes >= scale * 1024) {
        scale *= 1024;
        ++unit;
    }
    char text[48];
    // 1536 bytes read as 1.5 KiB; 1048577 bytes are just over 10 tenths of a MiB, which round up
    // to 1.1 MiB.
    if (bytes % scale == 0)
        std::snprintf(text, sizeof(text), "%llu %s", static_cast<unsigned long long>(bytes / scale),
                      kUnits[unit]);
    else
        std::snprintf(text, sizeof(text), "%.1f %s",
                      std::ceil(double(bytes) * 10 / double(scale)) / 10, kUnits[unit]);
    return text;
}

}  // namespace

const char *memoryBudgetText() {
    // Kept per thread, so the returned pointer stays valid until the same thread calls again.
    thread_local std::string text;
    const std::string limit = sizeText(memoryBudgetLimit());
    text = refusedHere ? "needs " + sizeText(refusedHere) + ", over the " + limit + " memory budget"
                       : "the " + limit + " memory budget";
    return text.c_str();
}
