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
// or NO_KEY.
int wait_for_key();
// Sleeps until the key is no longer held (or the program is asked to quit).
void wait_for_release(int scancode);

#endif
