#include "platform/input.h"

#include <allegro.h>

#include "Screen.h"
#include "platform/clock.h"
#include "platform/interruptions.h"

namespace {
constexpr int SCANCODE_SHIFT = 8;
}

void start_pointer(int max_x, int max_y)
{
    install_mouse();
    set_mouse_range(0, 0, max_x, max_y);
    set_mouse_speed(1, 1);
}

PointerMove read_pointer_move()
{
    PointerMove move;
    get_mouse_mickeys(&move.dx, &move.dy);
    position_mouse(SCREEN_WIDTH / 2, SCREEN_HEIGHT / 2);
    return move;
}

void recentre_pointer()
{
    read_pointer_move();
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
        nap();
    }
    return read_key();
}

void wait_for_release(int scancode)
{
    while (key_held(scancode) && !quit_requested())
        nap();
}
