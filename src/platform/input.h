#ifndef DISCS_PLATFORM_INPUT_H
#define DISCS_PLATFORM_INPUT_H

// The player's input: the mouse as movement, the keyboard as a buffer of
// presses and as the keys held now. Key codes are the library's scancodes
// (KEY_ENTER, KEY_Y, ...).

struct PointerMove {
    int dx = 0;
    int dy = 0;
};

// Starts the mouse for a game whose pointer moves within 0..max_x, 0..max_y.
void start_pointer(int max_x, int max_y);

// The mouse movement since the last read. The system mouse goes back to
// the window's centre so that it never stops at the window's edge.
PointerMove read_pointer_move();

// Whether a key press waits in the buffer.
bool key_waiting();
// The scancode of the next key press in the buffer (waits for one).
int read_key();
// Drops every key press waiting in the buffer.
void clear_keys();
// Whether the key is held down now.
bool key_held(int scancode);

// Sleeps until a key press waits in the buffer and takes it: its scancode.
int wait_for_key();
// Sleeps until the key is no longer held.
void wait_for_release(int scancode);

#endif
