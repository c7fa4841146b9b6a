#ifndef DISCS_PLATFORM_POINTER_HOLD_H
#define DISCS_PLATFORM_POINTER_HOLD_H

// The pointer held for a live game: grabbed, hidden and confined to the
// game's window, so that it never leaves it and no click reaches another
// window. The grab is made on a connection to the X server of its own,
// which from then on receives every movement of the pointer; the library's
// own reading of the mouse, which drops the movements that meet its
// re-centring, sees none of them.
//
// Each movement is counted once. The pointer is put back at the window's
// centre after each read, and the server's sequence numbers tell which
// reported positions it took before that warp and which after, so that a
// movement that crosses the warp is neither lost nor counted twice.
//
// Under XWayland the confinement asks the compositor to confine or lock its
// own pointer to the window; most grant that to the focused window, weston
// only once the window has been clicked. Until then the compositor's
// pointer may leave the window, and what it does outside is not seen; its
// way back in is not counted as a movement.

#include "rules/pointer_move.h"

// Takes the pointer for the game if it is not held yet; whether it is held
// now (not where there is no window, or while another program holds the
// pointer, in which case a later call tries again).
bool hold_pointer();

// Gives the pointer back to the desktop: the desktop's own arrow over the
// window, where the player puts it, never moved by the game. Also for a
// window just made. A pointer that was held is let go at the window's
// centre and shows once it moves (show_moved_pointer()).
void release_pointer();

// The pointer moved while it is not held: shows it if it was let go hidden.
void show_moved_pointer();

// The held pointer's movement since the last call, in screen pixels (not
// yet the game's).
PointerMove take_held_movement();

#endif
