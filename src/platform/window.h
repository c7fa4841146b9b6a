#ifndef DISCS_PLATFORM_WINDOW_H
#define DISCS_PLATFORM_WINDOW_H

// The library's start and the one way a finished frame reaches the screen.
// Every program starts the library once, in one of two forms: the game with
// its window, the tools and tests without one (memory bitmaps, loading and
// drawing, which is all the game's rules and pictures need).

struct BITMAP;

// Every bitmap of the game has this depth; pictures are converted on load.
constexpr int COLOUR_DEPTH = 16;

// Starts the library, the keyboard and a window of the game's size with
// the given title. Without a display or a window it ends the process with
// a message saying why.
void start_window(const char* title);

// Starts the library without a window, for programs that run the game's
// code and never show it.
void start_headless();

// Copies a finished frame of the game's size to the window; without a
// window it does nothing.
void present_frame(BITMAP* frame);

#endif
