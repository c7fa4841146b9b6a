#include "rate_limit.h"

namespace {

constexpr auto WINDOW = std::chrono::minutes(1);

} // namespace

bool RateLimit::allow(const std::string& address)
{
    if (per_minute_ == 0)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    auto now = Clock::now();
    // Addresses that went quiet are dropped once a window, so the table
    // holds only those of the last minute.
    if (now - last_sweep_ > WINDOW) {
        forget_before(now - WINDOW);
        last_sweep_ = now;
    }
    auto& times = recent_[address];
    while (!times.empty() && now - times.front() >= WINDOW)
        times.pop_front();
    if (static_cast<int>(times.size()) >= per_minute_)
        return false;
    times.push_back(now);
    return true;
}

void RateLimit::forget_before(Clock::time_point since)
{
    for (auto it = recent_.begin(); it != recent_.end();) {
        if (it->second.empty() || it->second.back() < since)
            it = recent_.erase(it);
        else
            ++it;
    }
}
