#ifndef DISCS_PLATFORM_WINDOW_EVENTS_H
#define DISCS_PLATFORM_WINDOW_EVENTS_H

// Sleeping until the window has news, for screens that stand still until
// the player does something, or until a timed frame is due.

// Blocks until the X server sends the window an event, a signal comes, the
// clock (system/clock.h) reads deadline (or NO_DEADLINE) or a while has passed, and then has the library handle what came
// (keys noted, the mouse, the close button, F11, the window destroyed)
// before it returns. Without a window, it sleeps.
void sleep_until_window_news(int deadline);

// Sleeps until the clock reads deadline, past which it returns at once.
// For a deadline within a frame period (rules/engine.h) it then has
// the library handle everything the window was sent meanwhile, as
// sleep_until_window_news() does: a timed frame wakes the game once.
void sleep_until_frame(int deadline);

#endif
