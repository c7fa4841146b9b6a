#ifndef DISCS_PLATFORM_WINDOW_EVENTS_H
#define DISCS_PLATFORM_WINDOW_EVENTS_H

// Sleeping until the window has news, for screens that stand still until
// the player does something, or until a timed frame is due; and the
// window's events handled on this thread alone, once a wake.

// Once the window is open: from now on the library's input thread waits
// (the library's own way to keep its background work out) and the window's
// events are handled only by the two sleeps below, until the library shuts
// down.
void hold_library_input_thread();

// Blocks until the X server sends the window an event, a signal comes, the
// clock (system/clock.h) reads deadline (or NO_DEADLINE) or a while has passed, and then has the library handle what came
// (keys noted, the mouse, the close button, F11, the window destroyed)
// before it returns. Without a window, it sleeps.
void sleep_until_window_news(int deadline);

// Sleeps until the clock reads deadline, returning at once when it has
// already, and then has the library handle what the window was sent
// meanwhile, as sleep_until_window_news() does: a timed frame wakes the
// game once, and starts without a round trip to the X server unless the
// window was sent something.
void sleep_until_frame(int deadline);

#endif
