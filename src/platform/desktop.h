#ifndef DISCS_PLATFORM_DESKTOP_H
#define DISCS_PLATFORM_DESKTOP_H

// What the desktop offers the game's window: the whole screen, which full
// screen fills, and the room a window may take on it.
//
// The room is the work area the window manager publishes (_NET_WORKAREA:
// the screen less its panels and docks), or, where none is published, the
// screen less PANEL_ROOM for a panel; in both cases less FRAME_ROOM for the
// title bar and borders the window manager puts around the window, which
// the work area still counts.
//
// Full screen is the window manager's where one that follows the desktop
// conventions (EWMH) says it offers it (_NET_WM_STATE_FULLSCREEN in
// _NET_SUPPORTED): the game's own window, grown to the screen's size, asks
// for it and keeps its keyboard focus, its close button and Alt+F4. Without
// such a window manager the library's own full screen is used.

#include "platform/scaling.h"

constexpr PixelSize PANEL_ROOM = {0, 48};
constexpr PixelSize FRAME_ROOM = {16, 40};

struct Desktop {
    PixelSize screen;
    PixelSize room;
    bool managed_full_screen = false;
};

// Asks the running X server; needs the library started with a display.
Desktop find_desktop();

// Asks the window manager to show the game's window full screen, or as a
// window again; the window is mapped, at the size it is to have.
void ask_for_full_screen(bool full_screen);

#endif
