#include "platform/window_events.h"

#include <algorithm>
#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <poll.h>
#include <xalleg.h>

#include "rules/engine.h"
#include "system/clock.h"

namespace {

// Long enough to cost nothing, short enough that a quit signal that missed
// the sleep (it came just before) is seen soon after.
constexpr int LONGEST_SLEEP_MS = 250;

bool held = false;

// Whether events wait for handling, once what was asked of the server has
// gone out. QueuedAlready: in Xlib's queue already, read in with a reply,
// which the connection a sleep watches would not show. QueuedAfterFlush:
// anything the server has sent since the last handling, what the
// connection holds read in without waiting for a reply.
bool events_waiting(Display* display, int mode)
{
    XLOCK();
    XFlush(display);
    const bool waiting = XEventsQueued(display, mode) > 0;
    XUNLOCK();
    return waiting;
}

// The library's handling syncs with the X server first, so that it sees
// everything the server has sent by then: woken by the first event of a
// burst (a destroyed window's unmap, then its destruction), it takes the
// burst whole, and the look for the window's destruction
// (platform/interruptions) finds it before the library drops it. That
// sync is the wake's one round trip. The library takes at most
// five events a call: a longer burst, a mouse moved fast, takes more.
void handle_window_events(Display* display)
{
    do
        _xwin_handle_input();
    while (events_waiting(display, QueuedAlready));
}

// Before the library shuts its input thread down, which waits for it.
void let_go_of_library_input_thread()
{
    if (held)
        ENABLE();
    held = false;
}

} // namespace

// Left running, the library's input thread looks every millisecond whether
// its 10 ms have passed, and then syncs with the X server: a few wake-ups
// of the game and one of the X server for each of the game's frames, none
// of which shows anything.
void hold_library_input_thread()
{
    if (held || !_xwin.display)
        return;
    DISABLE();
    held = true;
    _add_exit_func(let_go_of_library_input_thread, "the game's hold of the library's input thread");
}

void sleep_until_window_news(int deadline)
{
    const int longest = deadline == NO_DEADLINE ? LONGEST_SLEEP_MS
                                                : std::clamp(deadline - clock_ms(), 0, LONGEST_SLEEP_MS);
    Display* display = _xwin.display;
    if (!display) {
        wait_until(clock_ms() + longest);
        return;
    }
    if (!events_waiting(display, QueuedAlready)) {
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, longest);
    }
    handle_window_events(display);
}

// A frame due starts at once: the library's handling, and its round trip
// to the X server, come only when the window was sent something. The
// frames need no sync of their own: a put the server has not finished when
// the next frame's pixels are written is sent again with them
// (platform/window, platform/server_scaling), and a server far behind
// holds the game up once the connection is full. A wait longer than a
// frame answers the window meanwhile: uncovered, it shows the picture
// again, and closed, the game goes.
void sleep_until_frame(int deadline)
{
    Display* display = _xwin.display;
    while (display && deadline - clock_ms() > FRAME_MS)
        sleep_until_window_news(deadline - FRAME_MS);
    wait_until(deadline);
    if (display && events_waiting(display, QueuedAfterFlush))
        handle_window_events(display);
}
