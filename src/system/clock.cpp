#include "system/clock.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <random>
#include <sys/prctl.h>

namespace {

constexpr std::int64_t NS_PER_MS = 1000000;
constexpr std::int64_t NS_PER_S = 1000000000;
// How far past its deadline the kernel may let a sleep run, so as to wake
// several sleepers at once: 50 us unless told, which a frame's pacing shows
// as jitter. A timed frame is the one wake-up its thread has, so it is
// worth waking on time.
constexpr unsigned long SLEEP_SLACK_NS = 1;

// Once for each thread that sleeps to a deadline.
void sleep_on_time()
{
    static thread_local const bool told = prctl(PR_SET_TIMERSLACK, SLEEP_SLACK_NS) == 0;
    (void)told;
}

std::int64_t monotonic_ns()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * NS_PER_S + now.tv_nsec;
}

const std::int64_t process_start_ns = monotonic_ns();

} // namespace

int clock_ms()
{
    return static_cast<int>((monotonic_ns() - process_start_ns) / NS_PER_MS);
}

std::int64_t calendar_seconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

void wait_until(int tick)
{
    sleep_on_time();
    std::int64_t deadline = process_start_ns + tick * NS_PER_MS;
    timespec at{static_cast<time_t>(deadline / NS_PER_S), static_cast<long>(deadline % NS_PER_S)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

std::function<unsigned()> clock_seeded_random()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::mt19937 engine(static_cast<std::mt19937::result_type>(now.tv_sec ^ now.tv_nsec));
    return [engine]() mutable { return static_cast<unsigned>(engine()); };
}
