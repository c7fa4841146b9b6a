#ifndef DISCS_SCREENS_SCREEN_LOOP_H
#define DISCS_SCREENS_SCREEN_LOOP_H

// Every screen of the game (the title, the menu, a game, its pause, a
// playback, the end screen, a message) is a state of one loop, run_screens().
// A frame of the loop takes what the player did since the last frame
// (platform/input.h), hands it to the screen shown now, whose update says
// which screen the next frame shows, shows the picture the screen drew, and
// sleeps until the screen's next frame is due. The loop alone owns the
// clock, the waits and presenting; a screen only decides, from the events
// and the time, what comes next and what the player sees.
//
// A screen is handed over ready: the screen that leads to another calls
// that one's own begin...() (which takes what it needs: a score, the lines
// of a message) and returns it from its update. The loop tells a screen
// when it turns away from it (leave()), and ends when an update returns no
// screen or the program is asked to quit.

#include <vector>

#include "platform/events.h"
#include "platform/input.h"
#include "system/clock.h"

struct BITMAP;

// When a screen's next frame is due.
struct FrameDue {
    // On the clock (system/clock.h), or NO_DEADLINE.
    int deadline;
    // Whether input coming sooner brings the frame forward: a screen that
    // stands still until the player does something.
    bool on_input;
};

// The next frame at once (a deadline long passed).
constexpr FrameDue AT_ONCE{0, false};
// A screen that stands still: the next frame when the player does something.
constexpr FrameDue ON_INPUT{NO_DEADLINE, true};

class ScreenState {
public:
    virtual ~ScreenState() = default;
    // One frame: what the player did since the last frame, in the order it
    // came. Returns the screen of the next frame: this one, another one
    // begun, or none to end the loop.
    virtual ScreenState* update(const std::vector<InputEvent>& events) = 0;
    // The screen as the player is to see it after the update, or nullptr
    // when what the window shows already is it.
    virtual BITMAP* draw() = 0;
    // When the next frame is due, asked after the frame is shown.
    virtual FrameDue next_frame() const = 0;
    // The loop turns away from this screen: to another, or to end.
    virtual void leave() {}
    // Whether the screen takes typed text now: the keys that work on every
    // screen (the sound's) are then its own, typed as any other.
    virtual bool takes_text() const { return false; }
};

// Runs the screens from first until one ends the loop or the program is
// asked to quit.
void run_screens(ScreenState* first);

#endif
