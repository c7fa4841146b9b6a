#include "screens/screen_loop.h"

#include <algorithm>

#include "system/clock.h"
#include "platform/input.h"
#include "platform/retrace.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

bool asks_to_quit(const std::vector<InputEvent>& events)
{
    return std::any_of(events.begin(), events.end(),
                       [](const InputEvent& event) { return event.kind == InputEvent::Kind::QUIT; });
}

// The sound keys work on every screen, and no screen sees them: M mutes
// and unmutes, - and + (the keypad's too) step the volume.
void follow_sound_keys(std::vector<InputEvent>& events)
{
    auto sound_key = [](const InputEvent& event) {
        if (event.is_key(GameKey::M))
            toggle_mute();
        else if (event.is_key(GameKey::MINUS) || event.is_key(GameKey::PAD_MINUS))
            step_volume(-1);
        else if (event.is_key(GameKey::EQUALS) || event.is_key(GameKey::PAD_PLUS))
            step_volume(1);
        else
            return false;
        return true;
    };
    events.erase(std::remove_if(events.begin(), events.end(), sound_key), events.end());
}

// A screen that stands still wakes when the sound notice goes, so that it
// goes from the screen too.
void wait_for(const FrameDue& due)
{
    const int notice_end = sound_notice_end();
    if (due.on_input && notice_end != NO_DEADLINE && (due.deadline == NO_DEADLINE || notice_end < due.deadline))
        wait_for_input(notice_end);
    else if (due.on_input)
        wait_for_input(due.deadline);
    else if (due.deadline != NO_DEADLINE)
        wait_for_frame(due.deadline);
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
        std::vector<InputEvent> events = take_input_events();
        if (!screen->takes_text())
            follow_sound_keys(events);
        follow_window_requests();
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
