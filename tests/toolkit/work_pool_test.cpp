// The toolkit's pool of workers: every piece of every call runs once, with
// many callers at once; a piece that calls the pool again finishes; a pool
// with no workers runs everything on the caller; a pool that goes away
// leaves no thread behind.
#include "kernel/work_pool.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using tk::WorkPool;

// Threads of this process now.
int threadCount() {
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// Runs `pieces` pieces on the pool from `callers` threads at once and
// expects each caller's pieces to have run exactly once.
void expectEveryPieceOnce(WorkPool &pool, int callers, size_t pieces) {
    std::vector<std::vector<std::atomic<int>>> runs{size_t(callers)};
    for (auto &caller : runs) caller = std::vector<std::atomic<int>>(pieces);
    std::vector<std::thread> threads;
    for (int c = 0; c < callers; ++c)
        threads.emplace_back([&, c] {
            auto piece = [&](size_t i) { ++runs[size_t(c)][i]; };
            pool.forEach(pieces, piece);
        });
    for (std::thread &thread : threads) thread.join();
    for (int c = 0; c < callers; ++c) {
        int wrong = 0;
        for (const std::atomic<int> &n : runs[size_t(c)]) wrong += n.load() != 1;
        EXPECT_EQ(wrong, 0) << "caller " << c;
    }
}

TEST(WorkPool, EveryPieceRunsOnceWithManyCallersAtOnce) {
    for (size_t workers : {size_t(0), size_t(1), size_t(3)}) {
        SCOPED_TRACE("workers " + std::to_string(workers));
        WorkPool pool(workers);
        EXPECT_EQ(pool.parallelism(), workers + 1);
        expectEveryPieceOnce(pool, 1, 1);
        expectEveryPieceOnce(pool, 1, 1000);
        expectEveryPieceOnce(pool, 8, 200);
    }
    EXPECT_GE(WorkPool::shared().parallelism(), 1u);
    EXPECT_EQ(WorkPool::shared().parallelism(), tk::usableProcessors());
    expectEveryPieceOnce(WorkPool::shared(), 8, 300);
}

TEST(WorkPool, PiecesThatCallThePoolAgainFinishOnTheirOwnThread) {
    // Every piece keeps the workers busy with a call of its own: a worker
    // that waited for the others here would never return.
    WorkPool pool(2);
    constexpr size_t kOuter = 16, kInner = 50;
    std::atomic<int> innerRuns{0}, innerElsewhere{0};
    const std::thread::id caller = std::this_thread::get_id();
    auto outer = [&](size_t) {
        const std::thread::id here = std::this_thread::get_id();
        auto inner = [&](size_t) {
            ++innerRuns;
            if (here != caller && std::this_thread::get_id() != here) ++innerElsewhere;
        };
        pool.forEach(kInner, inner);
    };
    pool.forEach(kOuter, outer);
    EXPECT_EQ(innerRuns.load(), int(kOuter * kInner));
    // On a worker the inner pieces ran where their outer piece did.
    EXPECT_EQ(innerElsewhere.load(), 0);
}

TEST(WorkPool, APoolThatGoesAwayJoinsItsWorkers) {
    // A thread started and joined first, so that a sanitizer's own helper
    // thread, which comes with the first thread a process starts, is counted
    // before the pool's.
    std::thread([] {}).join();
    const int before = threadCount();
    ASSERT_GT(before, 0);
    {
        WorkPool pool(4);
        EXPECT_EQ(threadCount(), before + 4);
        expectEveryPieceOnce(pool, 2, 100);
    }
    // A joined thread may stay listed for a moment while the kernel reaps it.
    int after = threadCount();
    for (int wait = 0; wait < 100 && after != before; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        after = threadCount();
    }
    EXPECT_EQ(after, before);
}

}  // namespace
