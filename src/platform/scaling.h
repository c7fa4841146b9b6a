#ifndef DISCS_PLATFORM_SCALING_H
#define DISCS_PLATFORM_SCALING_H

// Whole-number scaling. The game draws and plays in game pixels, a picture
// of the game's size (pictures/screen.h); the window shows every game pixel as a
// square of scale x scale screen pixels, nearest-neighbour so that pixels
// stay crisp, and gives mouse movement back divided by the same scale.

#include <vector>

#include "files/player_choices.h"

struct BITMAP;

// The depth of almost every desktop today, to which enlarge() converts the
// game's colours on the way.
constexpr int DESKTOP_DEPTH = 32;

struct PixelSize {
    int width = 0;
    int height = 0;
};

// Rows of a frame, from top, in game pixels.
struct Rows {
    int top = 0;
    int count = 0;
};

// The game's picture at a scale, in screen pixels.
PixelSize scaled_picture(int scale);

// The largest scale, at least 1, whose picture fits within room.
int largest_scale(PixelSize room);

// Copies source into the top left of target with every pixel as a square
// of scale x scale pixels. Both are memory bitmaps: source of the game's
// depth, target of that or of DESKTOP_DEPTH (converted as the library
// converts colours) and at least scale times the size of source.
void enlarge(BITMAP* source, BITMAP* target, int scale);
// The same for those rows of source alone.
void enlarge(BITMAP* source, BITMAP* target, int scale, Rows rows);

// Copies those rows of source, of the game's depth, into 32-bit pixels at
// target, rows pitch bytes apart, its colours converted as enlarge()
// converts them.
void convert_to_desktop(BITMAP* source, Rows rows, unsigned char* target, int pitch);

// Copies into kept, a bitmap of the same size and depth, the rows of
// source that differ from it, and returns them as runs from top to bottom.
// Runs closer than a few rows are one: what lies between them costs less
// to send again than another request.
std::vector<Rows> copy_changed_rows(BITMAP* source, BITMAP* kept);

// One axis of mouse movement, from screen pixels into game pixels. What
// does not make a whole game pixel is carried into the next movement, so
// that slow movements add up and the pointer never drifts from the mouse.
class MovementScale {
public:
    explicit MovementScale(int scale = 1) : scale_(scale) {}
    int game_pixels(int screen_pixels);

private:
    int scale_;
    int carry_ = 0;
};

#endif
