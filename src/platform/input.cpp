#include "platform/input.h"

#include <allegro.h>
#include <atomic>

#include "platform/clock.h"
#include "platform/interruptions.h"
#include "platform/pointer_hold.h"
#include "platform/scaling.h"
#include "platform/window.h"

namespace {

constexpr int SCANCODE_SHIFT = 8;
constexpr int KEY_RELEASED = 0x80;
constexpr int FULL_SCREEN_KEY = KEY_F11;

struct Pointer {
    bool started = false;
    int scale = 1;
    MovementScale x;
    MovementScale y;
};
Pointer pointer;

// Set by the library's keyboard thread, taken by the game's.
std::atomic<bool> full_screen_requested{false};
std::atomic<bool> full_screen_key_down{false};

void watch_full_screen_key(int scancode)
{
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

// The mouse may go anywhere in the window and is read from its centre.
void centre_pointer()
{
    set_mouse_range(0, 0, SCREEN_W - 1, SCREEN_H - 1);
    position_mouse(SCREEN_W / 2, SCREEN_H / 2);
    int dropped_x = 0;
    int dropped_y = 0;
    get_mouse_mickeys(&dropped_x, &dropped_y);
    pointer.x = MovementScale(pointer.scale);
    pointer.y = MovementScale(pointer.scale);
}

} // namespace

void start_keyboard()
{
    install_keyboard();
    keyboard_lowlevel_callback = watch_full_screen_key;
    keyboard_callback = keep_full_screen_key_out;
}

void start_pointer()
{
    install_mouse();
    set_mouse_speed(1, 1);
    pointer.started = screen != nullptr;
    if (pointer.started)
        centre_pointer();
}

void set_pointer_scale(int scale)
{
    release_pointer();
    pointer.scale = scale;
    if (pointer.started)
        centre_pointer();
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
    position_mouse(SCREEN_W / 2, SCREEN_H / 2);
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

bool key_waiting()
{
    return keypressed();
}

int read_key()
{
    return readkey() >> SCANCODE_SHIFT;
}

void clear_keys()
{
    clear_keybuf();
}

bool take_key_presses(int scancode)
{
    bool pressed = false;
    while (key_waiting())
        pressed |= read_key() == scancode;
    return pressed;
}

bool key_held(int scancode)
{
    return key[scancode];
}

int wait_for_key()
{
    while (!key_waiting()) {
        if (quit_requested())
            return NO_KEY;
        follow_window_requests();
        nap();
    }
    return read_key();
}

void wait_for_release(int scancode)
{
    while (key_held(scancode) && !quit_requested()) {
        follow_window_requests();
        nap();
    }
}

bool take_full_screen_request()
{
    return full_screen_requested.exchange(false);
}
