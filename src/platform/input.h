#ifndef DISCS_PLATFORM_INPUT_H
#define DISCS_PLATFORM_INPUT_H

// The player's input: the mouse as movement, the keyboard as a buffer of
// presses and as the keys held now. Key codes are the library's scancodes
// (KEY_ENTER, KEY_Y, ...). F11 belongs to the window, not to the game: it
// asks for full screen or back, and never reaches the buffer.

#include "rules/pointer_move.h"

// Starts the keyboard; the window starts it with itself.
void start_keyboard();

// Starts the mouse for a game.
void start_pointer();

// Tells the mouse reading the scale of the window just set up: movement
// is read in screen pixels and comes back in game pixels. Movement made
// while the window changed is dropped, and so is a part of a game pixel
// still carried.
void set_pointer_scale(int scale);

// The mouse movement since the last read, in game pixels. The system mouse
// goes back to the window's centre so that it never stops at the window's
// edge.
PointerMove read_pointer_move();
// Drops the mouse movement made since the last read, so that the next read
// counts only what follows (a paused game's movement is not the game's).
void recentre_pointer();

// Whether a key press waits in the buffer.
bool key_waiting();
// The scancode of the next key press in the buffer (waits for one).
int read_key();
// Drops every key press waiting in the buffer.
void clear_keys();
// Takes every key press waiting in the buffer; whether one of them was this
// key.
bool take_key_presses(int scancode);
// Whether the key is held down now.
bool key_held(int scancode);

// What wait_for_key() returns when the program is asked to quit before a
// key comes (no key has this scancode).
constexpr int NO_KEY = 0;
// Sleeps until a key press waits in the buffer and takes it: its scancode,
// or NO_KEY. Meanwhile the window goes on switching on F11
// (platform/window.h).
int wait_for_key();
// Sleeps until the key is no longer held (or the program is asked to quit),
// the window switching meanwhile.
void wait_for_release(int scancode);

// Whether F11 was pressed since the last call. A held F11 counts once,
// however long the keyboard repeats it.
bool take_full_screen_request();

#endif
