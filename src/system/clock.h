#ifndef DISCS_SYSTEM_CLOCK_H
#define DISCS_SYSTEM_CLOCK_H

#include <cstdint>
#include <functional>

// Wall-clock milliseconds since the process started, from the monotonic
// clock. The game paces itself on this; the C library's clock() measures
// processor time, which says nothing of when a frame is due.
int clock_ms();

// The calendar's time: seconds since 1970, UTC, for dating what is stored.
std::int64_t calendar_seconds();

// Sleeps until clock_ms() reads tick; returns at once when it already has.
// The deadline is absolute, so a wake-up that comes late does not push the
// next one later.
void wait_until(int tick);

// A deadline that never comes: a wait with it waits for something else
// alone.
constexpr int NO_DEADLINE = -1;

// Non-negative random numbers, seeded from the wall clock so that every run
// draws other discs: what a live game's rules are handed.
std::function<unsigned()> clock_seeded_random();

#endif
