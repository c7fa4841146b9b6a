#ifndef DISCS_PLATFORM_WINDOW_H
#define DISCS_PLATFORM_WINDOW_H

// The library's start and the one way a finished frame reaches the screen.
// Every program starts the library once, in one of two forms: the game with
// its window, the tools and tests without one (memory bitmaps, loading and
// drawing, which is all the game's rules and pictures need).
//
// The game's frames are always of the game's size (rules/field.h) and depth;
// the window shows them enlarged by a whole number (platform/scaling.h),
// in a window of the picture's size or, in full screen, centred on black
// on the whole screen at the largest scale that fits it. F11 switches
// between the two.

#include "files/player_choices.h"
#include "platform/pixels.h"

struct BITMAP;

// The library's own font, in which the game writes every line: its glyphs
// are this wide and tall.
constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 8;

struct WindowSetup {
    int scale = FITTING_SCALE;
    bool full_screen = false;
};

// Starts the library, the keyboard and the window with the given title.
// The window takes the scale asked for when its picture fits the room the
// desktop gives a window (platform/desktop.h), else the largest that fits,
// saying so. A full screen that cannot be had is said once; the game stays
// in its window. Without a display or a window it ends the process with a
// message saying why. Returns the window's scale.
int start_window(const char* title, const WindowSetup& setup);

// Starts the library without a window, for programs that run the game's
// code and never show it.
void start_headless();

// Shows a finished frame of the game's size in the window, after carrying
// out a switch the player asked for (F11); without a window it does
// nothing.
void present_frame(BITMAP* frame);

// Copies the frame the window shows, as last presented, into target, a
// bitmap of the game's size and depth; without a window it does nothing.
void copy_last_frame(BITMAP* target);

// Carries out a switch the player asked for (F11), showing the last frame
// again in the new form. The screens' loop calls it every frame, also while
// a screen stands still.
void follow_window_requests();

#endif
