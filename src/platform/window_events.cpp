#include "platform/window_events.h"

#include <algorithm>
#include <allegro.h>
#include <poll.h>
#include <xalleg.h>

#include "rules/engine.h"
#include "system/clock.h"

namespace {

// Long enough to cost nothing, short enough that a quit signal that missed
// the sleep (it came just before) is seen soon after.
constexpr int LONGEST_SLEEP_MS = 250;

// Whether events wait in Xlib's queue already, read in with a reply: the
// connection would not show them.
bool events_queued(Display* display)
{
    XLOCK();
    XFlush(display);
    const bool queued = XEventsQueued(display, QueuedAlready) > 0;
    XUNLOCK();
    return queued;
}

// Everything the X server has sent by now, in the queue: woken by the
// first event of a burst (a destroyed window's unmap, then its destruction),
// the handling sees the burst whole, as the library's thread would have
// 10 ms later, and the look for the window's destruction
// (platform/interruptions) finds it before the library drops it.
void read_whole_burst(Display* display)
{
    XLOCK();
    XSync(display, False);
    XUNLOCK();
}

} // namespace

// The library's input thread looks for events every millisecond, which on a
// screen that stands still is most of what the game costs. It is held
// (the library's own way to keep its background work out) while this
// thread blocks on the X server's connection and hands what came to the
// library's own handling, as that thread would.
void sleep_until_window_news(int deadline)
{
    const int longest = deadline == NO_DEADLINE ? LONGEST_SLEEP_MS
                                                : std::clamp(deadline - clock_ms(), 0, LONGEST_SLEEP_MS);
    Display* display = _xwin.display;
    if (!display) {
        wait_until(clock_ms() + longest);
        return;
    }
    DISABLE();
    if (!events_queued(display)) {
        pollfd connection = {ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, longest);
    }
    read_whole_burst(display);
    _xwin_handle_input();
    ENABLE();
}

// The library's input thread, held while the game sleeps to its next frame,
// would wake the game tens of times a frame for events nobody reads before
// the frame. The sync of read_whole_burst is the frame's one round trip; it
// also has the server done with the last frame's shared picture
// (platform/server_scaling) before the next is written into it. Held
// longer than a frame, the window would show an uncovering late.
void sleep_until_frame(int deadline)
{
    Display* display = _xwin.display;
    const int wait = deadline - clock_ms();
    if (wait <= 0)
        return;
    if (!display || wait > FRAME_MS) {
        wait_until(deadline);
        return;
    }
    DISABLE();
    wait_until(deadline);
    read_whole_burst(display);
    _xwin_handle_input();
    ENABLE();
}
