#ifndef DISCS_BOARD_RATE_LIMIT_H
#define DISCS_BOARD_RATE_LIMIT_H

// How many submissions one address may make within a minute, counted in
// this process alone.

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimit {
public:
    // 0 sets no limit.
    explicit RateLimit(int per_minute) : per_minute_(per_minute) {}
    // Counts a submission from the address; false when it is one too many.
    bool allow(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    void forget_before(Clock::time_point since);

    int per_minute_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> recent_;
    Clock::time_point last_sweep_ = Clock::now();
};

#endif
