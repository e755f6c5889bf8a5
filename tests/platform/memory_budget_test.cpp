// The process-wide memory budget: reservations over it alone are refused,
// growth beside others is refused, and a first reservation that may wait
// waits until others give memory back.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr uint64_t kMiB = uint64_t(1) << 20;

// A budget of `bytes` for one test, the default again after it.
struct BudgetOf {
    explicit BudgetOf(uint64_t bytes) { setMemoryBudgetLimitForTests(bytes); }
    ~BudgetOf() { setMemoryBudgetLimitForTests(0); }
};

TEST(MemoryBudget, ReservationsFitBesideEachOtherOrAreRefused) {
    const BudgetOf budget(10 * kMiB);
    MemoryReservation held;
    ASSERT_TRUE(held.resize(6 * kMiB));
    struct Case {
        const char *name;
        uint64_t bytes;
        bool mayWait;
        bool fits;
    };
    const Case cases[] = {
        {"fits beside", 4 * kMiB, false, true},
        {"over beside", 5 * kMiB, false, false},
        {"over the budget alone, even waiting", 11 * kMiB, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryReservation other;
        EXPECT_EQ(other.resize(c.bytes, c.mayWait), c.fits);
        EXPECT_EQ(other.bytes(), c.fits ? c.bytes : 0);
        EXPECT_EQ(memoryBudgetInUse(), 6 * kMiB + other.bytes());
        EXPECT_EQ(memoryBudgetRefusedBytes(), c.fits ? 0 : c.bytes);
    }
    // A refused growth keeps what the reservation held.
    EXPECT_FALSE(held.resize(11 * kMiB));
    EXPECT_EQ(held.bytes(), 6 * kMiB);
    EXPECT_STREQ(memoryBudgetText(), "needs 11 MiB, over the 10 MiB memory budget");
    held.resize(0);
    EXPECT_EQ(memoryBudgetInUse(), 0u);
}

TEST(MemoryBudget, AFirstReservationWaitsUntilAnotherGivesMemoryBack) {
    const BudgetOf budget(10 * kMiB);
    MemoryReservation held;
    ASSERT_TRUE(held.resize(8 * kMiB));
    std::atomic<bool> reserved{false};
    std::thread waiter([&] {
        MemoryReservation mine;
        reserved = mine.resize(5 * kMiB, true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(reserved);  // still waiting
    held.resize(2 * kMiB);   // 2 + 5 fit
    waiter.join();
    EXPECT_TRUE(reserved);
}

TEST(MemoryBudget, AReservationThatHoldsMemoryNeverWaits) {
    const BudgetOf budget(10 * kMiB);
    MemoryReservation other;
    ASSERT_TRUE(other.resize(8 * kMiB));
    // Growing a reservation that holds memory, or a first one on a thread
    // that holds another, is refused at once rather than waiting on loads
    // that may be waiting for it.
    MemoryReservation growing;
    ASSERT_TRUE(growing.resize(1 * kMiB));
    EXPECT_FALSE(growing.resize(4 * kMiB, true));
    MemoryReservation second;
    EXPECT_FALSE(second.resize(3 * kMiB, true));
}

}  // namespace
