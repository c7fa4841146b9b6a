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

#include "platform/scaling.h"

constexpr PixelSize PANEL_ROOM = {0, 48};
constexpr PixelSize FRAME_ROOM = {16, 40};

struct Desktop {
    PixelSize screen;
    PixelSize room;
};

// Asks the running X server; needs the library started with a display.
Desktop find_desktop();

#endif
