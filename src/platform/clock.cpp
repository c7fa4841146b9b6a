/*
 * Counts milliseconds from a moment fixed during static initialisation.
 */
#include "platform/clock.h"

#include <chrono>

namespace {
const std::chrono::steady_clock::time_point process_start = std::chrono::steady_clock::now();
}

int clock_ms()
{
    auto elapsed = std::chrono::steady_clock::now() - process_start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void wait_until(int tick)
{
    // Spins without sleeping, keeping a processor busy; a tick already reached returns
    // immediately.
    while (clock_ms() < tick) {
    }
}
