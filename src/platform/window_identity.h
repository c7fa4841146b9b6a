#ifndef DISCS_PLATFORM_WINDOW_IDENTITY_H
#define DISCS_PLATFORM_WINDOW_IDENTITY_H

// The window's class, "discs" (the desktop entry's StartupWMClass, by which a
// desktop matches the window to the entry's name and icon), and the game's
// icon. Allegro's X11 driver makes its window when the library starts and
// reads both then, so this comes before install_allegro().
void name_window_for_desktop();

#endif
