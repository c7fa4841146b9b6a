#ifndef DISCS_BOARD_WORK_POOL_H
#define DISCS_BOARD_WORK_POOL_H

// A few threads and the work waiting for them, first come first served.
// The front hands its handlers' blocking work here, one pool for each kind
// of work, so that one kind piling up (replays being checked, writes
// waiting on the database) never holds up another (reads, /healthz).
// A bounded pool counts places: a request takes one before its body is
// read, so that what waits is bounded in memory as well as in time.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkPool {
public:
    // places 0: no bound. Batch: the pool's threads are long computations
    // that the kernel lets any other thread waking up (the connections',
    // the reads') run before, with their share of the cores unchanged.
    WorkPool(int threads, std::size_t places, bool batch = false);
    // Does the work already posted, then ends the threads.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // A place for one piece of work, held until the returned handle is
    // dropped; empty when every place is taken.
    std::shared_ptr<void> reserve();
    void post(std::function<void()> work);
    int threads() const { return static_cast<int>(threads_.size()); }

private:
    void work();

    std::size_t places_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

#endif
