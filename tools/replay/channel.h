#ifndef DISCS_TOOLS_CHANNEL_H
#define DISCS_TOOLS_CHANNEL_H

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

// Items handed from one thread to another in order, at most capacity of
// them waiting, so that a fast side waits for a slow one and the memory in
// flight stays bounded. Either side may close it: the taker gets what is
// left and then false, the giver false at once.
template <typename Item>
class Channel {
public:
    explicit Channel(std::size_t capacity) : capacity_(capacity) {}

    // Waits for room; false, and the item dropped, once the channel is
    // closed.
    bool push(Item item)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_)
            return false;
        items_.push_back(std::move(item));
        filled_.notify_one();
        return true;
    }

    // Waits for an item; false once the channel is closed and empty.
    bool pop(Item& item)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        filled_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (items_.empty())
            return false;
        item = std::move(items_.front());
        items_.pop_front();
        room_.notify_one();
        return true;
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        room_.notify_all();
        filled_.notify_all();
    }

private:
    std::size_t capacity_;
    std::deque<Item> items_;
    bool closed_ = false;
    std::mutex mutex_;
    std::condition_variable room_;
    std::condition_variable filled_;
};

#endif
