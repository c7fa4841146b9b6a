#ifndef DISCS_PLATFORM_INTERRUPTIONS_H
#define DISCS_PLATFORM_INTERRUPTIONS_H

// What reaches the game from outside its own keys: a request to quit (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, the window's close button), the window losing the
// keyboard focus, and the display lost under the game.
//
// A request to quit or a lost focus only sets a flag, whatever the game is
// doing when it comes; the screens' loop takes the flags as events once a
// frame and ends on its own, so that the program always leaves the usual
// way (status 0) and a
// replay store under way completes first. The library would otherwise shut
// itself down from inside its signal handler, which interrupts a screen copy
// holding the lock that the shutdown then waits for: an abort or a freeze.
// So its handlers are put aside: ours for the quit signals, and for the
// fault signals (SIGSEGV, SIGABRT, ...) whatever the process had before the
// library started, a core dump by default.
//
// Losing the display (the X connection broken, the window destroyed by
// another program) leaves nothing to go on with: the process ends at once,
// from whichever thread notices, with a line on standard error and status
// 1. Not through exit(): the library's shutdown waits on locks that its
// input thread, stuck in the broken connection, may hold for ever. A replay
// store under way (system/store_under_way.h) is let finish first, for a while; cut
// short even so, it leaves the old file, as a kill would.

// Starts the library by calling start, with the signal handling above in
// place of the library's and the display's loss handled as above; returns
// what start returned. A hang-up that the
// process was started to ignore (nohup) stays ignored.
int start_library_keeping_signals(int (*start)());

// Before the library starts, for work done before any window (a race's
// file fetched): the quit signals only set the flag quit_requested() reads.
void catch_quit_signals();

// Once the window is open: its close button, its loss of focus and its
// destruction by another program are watched from here on.
void watch_window();

// Held while the game replaces its own window (a switch to or from full
// screen): the old window's end is no loss.
class WindowReplaced {
public:
    WindowReplaced();
    ~WindowReplaced();
    WindowReplaced(const WindowReplaced&) = delete;
    WindowReplaced& operator=(const WindowReplaced&) = delete;
};

// Whether the program has been asked to quit.
bool quit_requested();

// Whether the window lost the keyboard focus since the last call.
bool take_focus_loss();
// Whether take_focus_loss() would say so now, leaving it to say.
bool focus_loss_waiting();

#endif
