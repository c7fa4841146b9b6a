#ifndef DISCS_PLATFORM_WINDOW_EVENTS_H
#define DISCS_PLATFORM_WINDOW_EVENTS_H

// Sleeping until the window has news, for screens that stand still until
// the player does something.

// Blocks until the X server sends the window an event, a signal comes, the
// clock (system/clock.h) reads deadline (or NO_DEADLINE) or a while has passed, and then has the library handle what came
// (keys noted, the mouse, the close button, F11, the window destroyed)
// before it returns. Without a window, it sleeps.
void sleep_until_window_news(int deadline);

#endif
