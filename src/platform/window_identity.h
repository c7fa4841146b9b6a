#ifndef DISCS_PLATFORM_WINDOW_IDENTITY_H
#define DISCS_PLATFORM_WINDOW_IDENTITY_H

// The window's class, "discs" (the desktop entry's StartupWMClass, by which a
// desktop matches the window to the entry's name and icon), and the game's
// icon. Allegro's X11 driver makes its window when the library starts and
// reads both then, so this comes before install_allegro().
void name_window_for_desktop();

// What today's desktops read from the window besides, once the library has
// made it: its title in UTF-8 (_NET_WM_NAME), the icon at every generated
// size (_NET_WM_ICON) and the process and machine it runs on (_NET_WM_PID,
// WM_CLIENT_MACHINE), by which a desktop can offer to end a game that
// hangs.
void introduce_window(const char* title);

#endif
