#ifndef DISCS_PLATFORM_INPUT_H
#define DISCS_PLATFORM_INPUT_H

// The player's input: what the keyboard and the mouse did, as the game's
// own events (platform/events.h), taken once a frame; a game's pointer as
// relative movement; and the wait of a screen that stands still until the
// player does something. F11 belongs to the window, not to the game: it
// asks for full screen or back, and never becomes an event.

#include <vector>

#include "rules/pointer_move.h"
#include "system/input_event.h"

// Starts the keyboard; the window starts it with itself.
void start_keyboard();

// Starts the mouse for a game.
void start_pointer();

// Tells the mouse reading where the game's picture lies in the window just
// set up: its top left corner and its scale, so that movement read in
// screen pixels comes back in game pixels and the pointer's place is said
// in game pixels. Movement made while the window changed is dropped, and
// so is a part of a game pixel still carried.
void set_pointer_area(int scale, int left, int top);

// The mouse movement since the last read, in game pixels. The first read
// holds the pointer for the game (platform/pointer_hold.h) until
// free_pointer() or a change of the window; the system mouse goes back to
// the window's centre so that it never stops at the window's edge.
PointerMove read_pointer_move();
// Gives the pointer back to the desktop: a game paused or over.
void free_pointer();
// Drops the mouse movement made since the last read, so that the next read
// counts only what follows (a paused game's movement is not the game's).
void recentre_pointer();

// What the player did since the last call, in the order it came: key
// presses, the mouse's place and buttons, the focus lost, and a request to
// quit (which every later call repeats).
std::vector<InputEvent> take_input_events();
// Drops every key press, mouse button and focus loss not yet taken, so that
// a screen starts with what comes after it.
void drop_waiting_input();
// Whether the key is held down now.
bool key_held(GameKey key);

// Sleeps until the clock (system/clock.h) reads deadline (NO_DEADLINE: for
// input alone), or until input
// comes that take_input_events() has not given yet (a key pressed or let
// go, the mouse, the focus lost, F11) or the program is asked to quit.
void wait_for_input(int deadline);
// Sleeps until the clock reads deadline, the window's input handled on
// waking (platform/window_events.h), for a frame due then whatever comes.
void wait_for_frame(int deadline);

// Whether F11 was pressed since the last call. A held F11 counts once,
// however long the keyboard repeats it.
bool take_full_screen_request();

#endif
