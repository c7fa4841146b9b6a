#include "screens/screen_loop.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/retrace.h"
#include "platform/window.h"

namespace {

bool asks_to_quit(const std::vector<InputEvent>& events)
{
    return std::any_of(events.begin(), events.end(),
                       [](const InputEvent& event) { return event.kind == InputEvent::Kind::QUIT; });
}

void wait_for(const FrameDue& due)
{
    if (due.on_input)
        wait_for_input(due.deadline);
    else if (due.deadline != NO_DEADLINE)
        wait_until(due.deadline);
}

void show(BITMAP* frame)
{
    wait_for_retrace();
    present_frame(frame);
}

} // namespace

// The events are taken after the wait, as late as the frame allows, so that
// the frame answers what the player did up to its start. A screen handed
// over takes its first frame at once, with what came meanwhile.
void run_screens(ScreenState* screen)
{
    while (screen) {
        follow_window_requests();
        const std::vector<InputEvent> events = take_input_events();
        if (asks_to_quit(events)) {
            screen->leave();
            return;
        }
        ScreenState* next = screen->update(events);
        if (next != screen) {
            screen->leave();
            screen = next;
            continue;
        }
        if (BITMAP* frame = screen->draw())
            show(frame);
        wait_for(screen->next_frame());
    }
}
