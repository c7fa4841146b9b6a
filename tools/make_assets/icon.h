#pragma once

#include <string>

// The game's icon, a pointer clear of the chasing disc, drawn with the
// sprites' own shapes and shading: the desktop's PNGs at the usual hicolor
// sizes under out/icons/hicolor, and what the game is built with: the
// window's XPM, out/icons/discs.xpm, and every size for the window manager,
// out/icons/discs_window_icons.h.
void make_icons(const std::string& out);
