#ifndef DISCS_PLATFORM_CLOCK_H
#define DISCS_PLATFORM_CLOCK_H

// Wall-clock milliseconds since the process started, from a monotonic clock.
// The game paces itself on this; the C library's clock() measures processor
// time, which a busy wait would distort.
int clock_ms();

// Returns once clock_ms() has reached tick.
void wait_until(int tick);

#endif
