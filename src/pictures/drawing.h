#ifndef DISCS_PICTURES_DRAWING_H
#define DISCS_PICTURES_DRAWING_H

// Drawing the library does, done here on the paths every frame takes: to
// the pixel what the library's call gives, in loops the compiler sees whole
// where the library goes through a call or a 16-bit store for each pixel.
// Between memory bitmaps of the game's depth the work is done here;
// elsewhere the library does it.

struct BITMAP;

// The largest opacity: the sprite alone.
constexpr int FULL_OPACITY = 255;

// Draws sprite with its top left at (x, y) on target, inside target's
// clipping rectangle, every pixel of it but the mask colour mixed with the
// pixel under it at opacity (0 to FULL_OPACITY): the library's translucent
// sprite at that opacity.
void draw_translucent(BITMAP* target, BITMAP* sprite, int x, int y, int opacity);

// Clears picture's clipping rectangle to black: the library's clear_bitmap.
void clear_picture(BITMAP* picture);

#endif
