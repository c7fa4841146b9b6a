#ifndef DISCS_SCREEN_H
#define DISCS_SCREEN_H

// What every screen of the game shares: the window's size, which is also
// the size of the buffers the screens are composed in, and the look of text.
constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

constexpr int TEXT_COLOUR = 0xffffff;
constexpr int TRANSPARENT_BACKGROUND = -1;

#endif
