// The toolkit's one set of worker threads. Work that is cut into pieces (the
// bands of a PNG file's image data) runs on it, so a program that saves on
// many threads at once shares one machine-sized set of workers instead of
// starting its own threads on every call.
//
// A call runs `count` pieces and returns when every piece is done. The
// calling thread takes pieces too, so a call always finishes even when every
// worker is busy with other callers' pieces (or none could be started). A
// call made on a worker itself, by a piece that cuts its own work again, runs
// its pieces one after the other on that worker: a worker never waits for
// other workers, so nested use cannot deadlock.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tk {

class WorkPool {
public:
    // A piece of work: runs piece `index` of the call. It must not throw.
    using Piece = void (*)(void *context, size_t index);

    // The pool of the whole library, sized to the processors this process
    // may run on; its workers start on the first call and are joined when
    // the program ends.
    static WorkPool &shared();

    // A pool of `workers` threads besides the callers' own (0: callers do
    // all the work). Fewer are started when the system refuses threads.
    explicit WorkPool(size_t workers);
    ~WorkPool();  // waits for the pieces being run, then joins every worker
    WorkPool(const WorkPool &) = delete;
    WorkPool &operator=(const WorkPool &) = delete;

    // Threads that run one call's pieces at once: the workers and the caller.
    size_t parallelism() const { return workers_.size() + 1; }

    // Runs piece(context, i) for every i below count; returns when all are done.
    void run(size_t count, Piece piece, void *context);

    // The same with any callable taking the piece's index.
    template <class Body>
    void forEach(size_t count, Body &body) {
        run(
            count, [](void *context, size_t i) { (*static_cast<Body *>(context))(i); }, &body);
    }

private:
    struct Call;
    void work();
    static size_t takePieces(Call &call);

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable callFinished_;
    std::deque<Call *> calls_;  // calls with pieces nobody has taken yet
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The processors this process may run on (its affinity mask), at least 1.
size_t usableProcessors();

}  // namespace tk
