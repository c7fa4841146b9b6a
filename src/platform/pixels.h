#ifndef DISCS_PLATFORM_PIXELS_H
#define DISCS_PLATFORM_PIXELS_H

// Every bitmap of the game has this depth; pictures are converted on load.
constexpr int COLOUR_DEPTH = 16;

#endif
