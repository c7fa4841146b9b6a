#include "platform/input.h"

#include <allegro.h>
#include <atomic>

#include "platform/clock.h"
#include "platform/interruptions.h"
#include "platform/scaling.h"
#include "platform/sound.h"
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

constexpr int MUTE_KEY = KEY_M;
std::atomic<bool> mute_requested{false};
std::atomic<bool> mute_key_down{false};
std::atomic<int> volume_steps_requested{0};

// The volume step a key asks for; 0 for any other key.
int volume_step_of(int scancode)
{
    switch (scancode) {
    case KEY_MINUS:
    case KEY_MINUS_PAD:
        return -1;
    case KEY_EQUALS:
    case KEY_PLUS_PAD:
        return 1;
    default:
        return 0;
    }
}

bool is_window_key(int scancode)
{
    return scancode == FULL_SCREEN_KEY || scancode == MUTE_KEY || volume_step_of(scancode) != 0;
}

// A held key counts once however long the keyboard repeats it.
void watch_held_key(std::atomic<bool>& down, std::atomic<bool>& requested, bool pressed)
{
    if (pressed && !down)
        requested = true;
    down = pressed;
}

void watch_window_keys(int scancode)
{
    const int code = scancode & ~KEY_RELEASED;
    const bool pressed = !(scancode & KEY_RELEASED);
    if (code == FULL_SCREEN_KEY)
        watch_held_key(full_screen_key_down, full_screen_requested, pressed);
    else if (code == MUTE_KEY)
        watch_held_key(mute_key_down, mute_requested, pressed);
    else if (pressed)
        volume_steps_requested += volume_step_of(code);
}

int keep_window_keys_out(int key)
{
    return is_window_key(key >> SCANCODE_SHIFT) ? 0 : key;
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
    keyboard_lowlevel_callback = watch_window_keys;
    keyboard_callback = keep_window_keys_out;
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
    pointer.scale = scale;
    if (pointer.started)
        centre_pointer();
}

PointerMove read_pointer_move()
{
    int dx = 0;
    int dy = 0;
    get_mouse_mickeys(&dx, &dy);
    position_mouse(SCREEN_W / 2, SCREEN_H / 2);
    return {pointer.x.game_pixels(dx), pointer.y.game_pixels(dy)};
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

bool follow_sound_keys()
{
    const bool mute = mute_requested.exchange(false);
    const int steps = volume_steps_requested.exchange(0);
    if (mute)
        toggle_mute();
    if (steps != 0)
        step_volume(steps);
    return mute || steps != 0;
}
