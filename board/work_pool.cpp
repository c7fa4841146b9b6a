/*
 * Runs posted callables on a fixed set of threads that share one queue, place count and stop flag
 * under one mutex. Places and the queue are separate: post() takes work whether or not reserve()
 * gave a handle, so the bound holds only for callers that reserve first.
 */
#include "work_pool.h"

#include <pthread.h>
#include <sched.h>

WorkPool::WorkPool(int threads, std::size_t places, bool batch) : places_(places)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, batch] {
            if (batch) {
                sched_param none{};
                pthread_setschedparam(pthread_self(), SCHED_BATCH, &none);
            }
            work();
        });
}

WorkPool::~WorkPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (auto& thread : threads_)
        thread.join();
}

std::shared_ptr<void> WorkPool::reserve()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (places_ > 0 && taken_ >= places_)
        return nullptr;
    ++taken_;
    // The handle owns no memory; dropping its last copy runs this deleter, so the pool must
    // outlive it.
    return std::shared_ptr<void>(static_cast<void*>(this), [this](void*) {
        std::lock_guard<std::mutex> given_back(mutex_);
        --taken_;
    });
}

void WorkPool::post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(work));
    changed_.notify_one();
}

void WorkPool::work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty())
            return;
        auto next = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        next();
        // Destroyed while unlocked: a place handle captured in the work locks mutex_ when it goes,
        // which would deadlock under the lock.
        next = nullptr;
        lock.lock();
    }
}
