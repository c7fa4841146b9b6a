#pragma once

#include <string>

// The game's icon, a pointer clear of the chasing disc, drawn with the
// sprites' own shapes and shading: the desktop's PNGs at the usual hicolor
// sizes under out/icons/hicolor, and the window's XPM, which the game is
// built with, as out/icons/discs.xpm.
void make_icons(const std::string& out);
