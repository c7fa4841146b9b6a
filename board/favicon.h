#ifndef DISCS_BOARD_FAVICON_H
#define DISCS_BOARD_FAVICON_H

// The board's /favicon.ico: the game's own icon (its 32-pixel PNG, made
// by the asset generator and built in) in an ICO file, which holds a PNG
// as it is.

#include <string>

std::string board_favicon();

#endif
