// Shows a black window (titled "Discs events") and prints the game's own
// input events as the player makes them, one a line, until it is asked to
// quit: what the end-to-end tests drive with xdotool to see the keyboard
// and the mouse turned into the game's events, in the screens' own loop.
//   input_events [SCALE]
// A line: "KEY NAME TEXT" (TEXT the code of the character typed, 0 for
// none), "MOVE X Y", "PRESS BUTTON X Y", "RELEASE BUTTON X Y",
// "FOCUS_LOST"; "ready" once the window shows.

#include <allegro.h>
#include <cstdio>
#include <cstdlib>

#include "pictures/screen.h"
#include "platform/window.h"
#include "screens/screen_loop.h"

namespace {

const char* key_name(GameKey key)
{
    switch (key) {
    case GameKey::ESCAPE: return "ESCAPE";
    case GameKey::ENTER: return "ENTER";
    case GameKey::PAD_ENTER: return "PAD_ENTER";
    case GameKey::UP: return "UP";
    case GameKey::DOWN: return "DOWN";
    case GameKey::LEFT: return "LEFT";
    case GameKey::RIGHT: return "RIGHT";
    case GameKey::SPACE: return "SPACE";
    case GameKey::BACKSPACE: return "BACKSPACE";
    case GameKey::DELETE: return "DELETE";
    case GameKey::MINUS: return "MINUS";
    case GameKey::EQUALS: return "EQUALS";
    case GameKey::PAD_MINUS: return "PAD_MINUS";
    case GameKey::PAD_PLUS: return "PAD_PLUS";
    case GameKey::C: return "C";
    case GameKey::M: return "M";
    case GameKey::N: return "N";
    case GameKey::R: return "R";
    case GameKey::U: return "U";
    case GameKey::Y: return "Y";
    case GameKey::OTHER: break;
    }
    return "OTHER";
}

const char* button_name(MouseButton button)
{
    switch (button) {
    case MouseButton::LEFT: return "LEFT";
    case MouseButton::RIGHT: return "RIGHT";
    case MouseButton::MIDDLE: return "MIDDLE";
    }
    return "?";
}

void print(const InputEvent& event)
{
    switch (event.kind) {
    case InputEvent::Kind::KEY:
        std::printf("KEY %s %d\n", key_name(event.key), event.text);
        break;
    case InputEvent::Kind::POINTER_MOVED:
        std::printf("MOVE %d %d\n", event.x, event.y);
        break;
    case InputEvent::Kind::BUTTON_PRESS:
    case InputEvent::Kind::BUTTON_RELEASE:
        std::printf("%s %s %d %d\n", event.kind == InputEvent::Kind::BUTTON_PRESS ? "PRESS" : "RELEASE",
                    button_name(event.button), event.x, event.y);
        break;
    case InputEvent::Kind::FOCUS_LOST:
        std::printf("FOCUS_LOST\n");
        break;
    case InputEvent::Kind::QUIT:
        break;
    }
}

class EventLog : public ScreenState {
public:
    EventLog() : frame_(create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT)) { clear_bitmap(frame_); }
    ~EventLog() override { destroy_bitmap(frame_); }
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    ScreenState* update(Frame& frame) override
    {
        for (const InputEvent& event : frame.events())
            print(event);
        std::fflush(stdout);
        return this;
    }

    BITMAP* draw() override
    {
        if (shown_)
            return nullptr;
        shown_ = true;
        std::printf("ready\n");
        std::fflush(stdout);
        return frame_;
    }

    FrameDue next_frame() const override { return ON_INPUT; }

private:
    BITMAP* frame_;
    bool shown_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    const int scale = argc > 1 ? std::atoi(argv[1]) : FITTING_SCALE;
    start_window("Discs events", WindowSetup{scale, false});
    {
        EventLog log;
        run_screens([&log](Frame&) { return &log; });
    }
    return 0;
}
END_OF_MAIN()
