#include "platform/input.h"

#include <allegro.h>
#include <atomic>
#include <xalleg.h>
#include <cstddef>
#include <iterator>
#include <mutex>

#include "system/clock.h"
#include "platform/interruptions.h"
#include "platform/pointer_hold.h"
#include "platform/scaling.h"
#include "platform/window_events.h"

// XESetWireToEvent: sees every event as Xlib reads it, whoever reads it.
// Last, for the macros it defines.
#include <X11/Xlibint.h>

namespace {

constexpr int SCANCODE_SHIFT = 8;
constexpr int CHARACTER_MASK = 0xff;
constexpr int FIRST_PRINTABLE = 0x20;
constexpr int LAST_PRINTABLE = 0x7e;
constexpr int KEY_RELEASED = 0x80;
constexpr int FULL_SCREEN_KEY = KEY_F11;
// The mouse's events that may wait between two frames; a frame more far
// behind than that loses the oldest (movements are merged into one anyway).
constexpr std::size_t MOUSE_EVENTS_KEPT = 64;

// The one place where the library's key codes become the game's names.
struct KeyName {
    int scancode;
    GameKey key;
};
constexpr KeyName KEY_NAMES[] = {
    {KEY_ESC, GameKey::ESCAPE},         {KEY_ENTER, GameKey::ENTER},       {KEY_ENTER_PAD, GameKey::PAD_ENTER},
    {KEY_UP, GameKey::UP},              {KEY_DOWN, GameKey::DOWN},         {KEY_LEFT, GameKey::LEFT},
    {KEY_RIGHT, GameKey::RIGHT},        {KEY_SPACE, GameKey::SPACE},       {KEY_BACKSPACE, GameKey::BACKSPACE},
    {KEY_DEL, GameKey::DELETE},         {KEY_MINUS, GameKey::MINUS},       {KEY_EQUALS, GameKey::EQUALS},
    {KEY_MINUS_PAD, GameKey::PAD_MINUS}, {KEY_PLUS_PAD, GameKey::PAD_PLUS}, {KEY_M, GameKey::M},
    {KEY_N, GameKey::N},                {KEY_R, GameKey::R},               {KEY_U, GameKey::U},
    {KEY_Y, GameKey::Y},                {KEY_C, GameKey::C},
};

GameKey game_key(int scancode)
{
    for (const KeyName& name : KEY_NAMES)
        if (name.scancode == scancode)
            return name.key;
    return GameKey::OTHER;
}

// The mouse's buttons as the library's callback tells of them.
struct ButtonFlags {
    int down;
    int up;
    MouseButton button;
};
constexpr ButtonFlags BUTTON_FLAGS[] = {
    {MOUSE_FLAG_LEFT_DOWN, MOUSE_FLAG_LEFT_UP, MouseButton::LEFT},
    {MOUSE_FLAG_RIGHT_DOWN, MOUSE_FLAG_RIGHT_UP, MouseButton::RIGHT},
    {MOUSE_FLAG_MIDDLE_DOWN, MOUSE_FLAG_MIDDLE_UP, MouseButton::MIDDLE},
};

struct Pointer {
    bool started = false;
    int scale = 1;
    int left = 0;
    int top = 0;
    MovementScale x;
    MovementScale y;
};
Pointer pointer;

// Set by the library's input thread, taken by the game's.
std::atomic<bool> full_screen_requested{false};
std::atomic<bool> full_screen_key_down{false};
// Counts every key pressed or let go and every mouse event, so that a wait
// knows whether anything came since the frame's events were taken.
std::atomic<unsigned> input_arrivals{0};
unsigned arrivals_taken = 0;

// The mouse's events, from the library's input thread to the game's.
std::mutex mouse_lock;
std::vector<InputEvent> mouse_events;

// Where the pointer was, in the window's pixels, at the last event the X
// server sent the window about it: every mouse event the library hands on
// came of one. Read under the library's lock, which Xlib is called with.
struct SeenPointer {
    bool seen = false;
    bool on_screen = false;
    int x = 0;
    int y = 0;
};
SeenPointer seen_pointer;
constexpr int POINTER_EVENTS[] = {MotionNotify, ButtonPress, ButtonRelease, EnterNotify, LeaveNotify};
using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);
WireToEvent library_converters[LASTEvent] = {};

void watch_key(int scancode)
{
    ++input_arrivals;
    if ((scancode & ~KEY_RELEASED) != FULL_SCREEN_KEY)
        return;
    const bool pressed = !(scancode & KEY_RELEASED);
    if (pressed && !full_screen_key_down)
        full_screen_requested = true;
    full_screen_key_down = pressed;
}

int keep_full_screen_key_out(int key)
{
    return key >> SCANCODE_SHIFT == FULL_SCREEN_KEY ? 0 : key;
}

InputEvent plain_event(InputEvent::Kind kind)
{
    InputEvent event;
    event.kind = kind;
    return event;
}

void keep_plain_event(const InputEvent& event)
{
    if (mouse_events.size() >= MOUSE_EVENTS_KEPT)
        mouse_events.erase(mouse_events.begin());
    mouse_events.push_back(event);
}

// On the library's input thread, with the library's lock held. Only what
// happened is kept here; where the pointer is comes when the frame takes it.
void watch_mouse(int flags)
{
    {
        std::lock_guard<std::mutex> hold(mouse_lock);
        const bool moved_last = !mouse_events.empty() && mouse_events.back().kind == InputEvent::Kind::POINTER_MOVED;
        if ((flags & MOUSE_FLAG_MOVE) && !moved_last)
            keep_plain_event(plain_event(InputEvent::Kind::POINTER_MOVED));
        for (const ButtonFlags& button : BUTTON_FLAGS)
            for (int flag : {button.down, button.up})
                if (flags & flag) {
                    InputEvent event = plain_event(flag == button.down ? InputEvent::Kind::BUTTON_PRESS
                                                                       : InputEvent::Kind::BUTTON_RELEASE);
                    event.button = button.button;
                    keep_plain_event(event);
                }
    }
    ++input_arrivals;
}

// The game pixel a screen pixel from the picture's corner lies in; left of
// or above the picture too.
int game_pixel(int screen_pixels)
{
    const int whole = screen_pixels / pointer.scale;
    return screen_pixels < 0 && whole * pointer.scale != screen_pixels ? whole - 1 : whole;
}

void see_pointer(bool on_screen, int x, int y)
{
    seen_pointer = {true, on_screen, x, y};
}

Bool note_pointer_event(Display* display, XEvent* event, xEvent* wire)
{
    const Bool result = library_converters[wire->u.u.type & 0x7f](display, event, wire);
    if (event->xany.window != _xwin.window)
        return result;
    switch (event->type) {
    case MotionNotify:
        see_pointer(event->xmotion.same_screen, event->xmotion.x, event->xmotion.y);
        break;
    case ButtonPress:
    case ButtonRelease:
        see_pointer(event->xbutton.same_screen, event->xbutton.x, event->xbutton.y);
        break;
    default:
        see_pointer(event->xcrossing.same_screen, event->xcrossing.x, event->xcrossing.y);
        break;
    }
    return result;
}

void watch_pointer_events()
{
    XLOCK();
    for (int type : POINTER_EVENTS)
        if (!library_converters[type])
            library_converters[type] = XESetWireToEvent(_xwin.display, type, note_pointer_event);
    XUNLOCK();
}

// Where the pointer is over the game's picture, in game pixels, from the
// X server: the library's own mouse_x only adds up movement from where the
// game last put the mouse, which the X server need not have followed.
// Seen in the events it sent, it costs no round trip; only after the
// library moved the pointer is it asked.
bool pointer_place(int& x, int& y)
{
    if (!_xwin.display)
        return false;
    XLOCK();
    SeenPointer at = seen_pointer;
    if (!at.seen) {
        Window root;
        Window child;
        int root_x = 0;
        int root_y = 0;
        unsigned buttons = 0;
        at.on_screen = XQueryPointer(_xwin.display, _xwin.window, &root, &child, &root_x, &root_y, &at.x, &at.y,
                                     &buttons);
    }
    XUNLOCK();
    if (!at.on_screen)
        return false;
    x = game_pixel(at.x - pointer.left);
    y = game_pixel(at.y - pointer.top);
    return true;
}

// Moved by the library, the pointer is where the X server says, until the
// server's events tell of the move.
void place_library_mouse(int x, int y)
{
    position_mouse(x, y);
    XLOCK();
    seen_pointer.seen = false;
    XUNLOCK();
}

// The mouse's events of a frame, with the place of the pointer now.
void take_mouse_events(std::vector<InputEvent>& events)
{
    std::vector<InputEvent> taken;
    {
        std::lock_guard<std::mutex> hold(mouse_lock);
        taken.swap(mouse_events);
    }
    int x = 0;
    int y = 0;
    if (taken.empty() || !pointer_place(x, y))
        return;
    for (const InputEvent& event : taken)
        if (event.kind == InputEvent::Kind::POINTER_MOVED)
            show_moved_pointer();
    for (InputEvent& event : taken) {
        event.x = x;
        event.y = y;
        events.push_back(event);
    }
}

// The mouse may go anywhere in the window and is read from its centre.
void centre_pointer()
{
    set_mouse_range(0, 0, SCREEN_W - 1, SCREEN_H - 1);
    place_library_mouse(SCREEN_W / 2, SCREEN_H / 2);
    int dropped_x = 0;
    int dropped_y = 0;
    get_mouse_mickeys(&dropped_x, &dropped_y);
    pointer.x = MovementScale(pointer.scale);
    pointer.y = MovementScale(pointer.scale);
}

InputEvent key_press(int key)
{
    InputEvent event;
    event.key = game_key(key >> SCANCODE_SHIFT);
    const int character = key & CHARACTER_MASK;
    if (character >= FIRST_PRINTABLE && character <= LAST_PRINTABLE)
        event.text = static_cast<char>(character);
    return event;
}

bool input_waiting()
{
    return keypressed() || input_arrivals != arrivals_taken || focus_loss_waiting() || quit_requested();
}

} // namespace

void start_keyboard()
{
    install_keyboard();
    keyboard_lowlevel_callback = watch_key;
    keyboard_callback = keep_full_screen_key_out;
}

void start_pointer()
{
    install_mouse();
    set_mouse_speed(1, 1);
    pointer.started = screen != nullptr;
    if (pointer.started) {
        watch_pointer_events();
        centre_pointer();
        release_pointer();
        mouse_callback = watch_mouse;
    }
}

void set_pointer_area(int scale, int left, int top)
{
    pointer.scale = scale;
    pointer.left = left;
    pointer.top = top;
    if (pointer.started)
        centre_pointer();
    release_pointer();
}

PointerMove read_pointer_move()
{
    if (pointer.started && hold_pointer()) {
        const PointerMove moved = take_held_movement();
        return {pointer.x.game_pixels(moved.dx), pointer.y.game_pixels(moved.dy)};
    }
    int dx = 0;
    int dy = 0;
    get_mouse_mickeys(&dx, &dy);
    place_library_mouse(SCREEN_W / 2, SCREEN_H / 2);
    return {pointer.x.game_pixels(dx), pointer.y.game_pixels(dy)};
}

void free_pointer()
{
    release_pointer();
}

void recentre_pointer()
{
    if (pointer.started)
        centre_pointer();
}

std::vector<InputEvent> take_input_events()
{
    arrivals_taken = input_arrivals;
    std::vector<InputEvent> events;
    while (keypressed())
        events.push_back(key_press(readkey()));
    take_mouse_events(events);
    if (take_focus_loss())
        events.push_back(plain_event(InputEvent::Kind::FOCUS_LOST));
    if (quit_requested())
        events.push_back(plain_event(InputEvent::Kind::QUIT));
    return events;
}

void drop_waiting_input()
{
    arrivals_taken = input_arrivals;
    clear_keybuf();
    take_focus_loss();
    std::lock_guard<std::mutex> hold(mouse_lock);
    mouse_events.clear();
}

bool key_held(GameKey which)
{
    for (const KeyName& name : KEY_NAMES)
        if (name.key == which)
            return key[name.scancode];
    return false;
}

void wait_for_input(int deadline)
{
    while (!input_waiting() && (deadline == NO_DEADLINE || clock_ms() < deadline))
        sleep_until_window_news(deadline);
}

void wait_for_frame(int deadline)
{
    sleep_until_frame(deadline);
}

bool take_full_screen_request()
{
    return full_screen_requested.exchange(false);
}
