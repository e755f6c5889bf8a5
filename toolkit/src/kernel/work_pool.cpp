#include "kernel/work_pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>

namespace tk {

namespace {

// Set on the pools' own threads: a call from one of them runs its pieces
// itself.
thread_local bool onWorker = false;

}  // namespace

// One call's pieces. It lives on the caller's stack: the caller returns only
// once every piece is done and no worker still looks at it.
struct WorkPool::Call {
    Piece piece = nullptr;
    void *context = nullptr;
    size_t count = 0;
    std::atomic<size_t> next{0};  // the first piece nobody has taken
    size_t done = 0;              // pieces finished (under the pool's lock)
    size_t helpers = 0;           // workers taking pieces of it (under the lock)
};

size_t usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return size_t(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkPool &WorkPool::shared() {
    // The caller works beside the workers, so one worker fewer than there are
    // processors keeps one call on every processor and no more.
    static WorkPool pool(usableProcessors() - 1);
    return pool;
}

WorkPool::WorkPool(size_t workers) {
    try {
        workers_.reserve(workers);
        for (size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error &) {
        // The workers started so far do the work, with the callers.
    } catch (const std::bad_alloc &) {
    }
}

WorkPool::~WorkPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread &worker : workers_) worker.join();
}

size_t WorkPool::takePieces(Call &call) {
    size_t taken = 0;
    for (size_t i = call.next++; i < call.count; i = call.next++, ++taken)
        call.piece(call.context, i);
    return taken;
}

void WorkPool::run(size_t count, Piece piece, void *context) {
    if (count == 0) return;
    if (onWorker || workers_.empty() || count == 1) {
        for (size_t i = 0; i < count; ++i) piece(context, i);
        return;
    }
    Call call;
    call.piece = piece;
    call.context = context;
    call.count = count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(&call);
    }
    workAvailable_.notify_all();

    const size_t mine = takePieces(call);
    std::unique_lock<std::mutex> lock(mutex_);
    // Every piece is taken now; a worker that has not come to the call yet
    // need not.
    const auto queued = std::find(calls_.begin(), calls_.end(), &call);
    if (queued != calls_.end()) calls_.erase(queued);
    call.done += mine;
    callFinished_.wait(lock, [&] { return call.done == call.count && call.helpers == 0; });
}

void WorkPool::work() {
    onWorker = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        workAvailable_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
        // Pieces still queued at the end are taken by their callers.
        if (stopping_) return;
        Call *call = calls_.front();
        if (call->next.load() >= call->count) {
            calls_.pop_front();
            continue;
        }
        ++call->helpers;
        lock.unlock();
        const size_t taken = takePieces(*call);
        lock.lock();
        call->done += taken;
        --call->helpers;
        if (!calls_.empty() && calls_.front() == call) calls_.pop_front();
        if (call->done == call->count && call->helpers == 0) callFinished_.notify_all();
    }
}

}  // namespace tk
