#ifndef DISCS_PICTURES_TRANSLUCENT_H
#define DISCS_PICTURES_TRANSLUCENT_H

struct BITMAP;

// The largest opacity: the sprite alone.
constexpr int FULL_OPACITY = 255;

// Draws sprite with its top left at (x, y) on target, inside target's
// clipping rectangle, every pixel of it but the mask colour mixed with the
// pixel under it at opacity (0 to FULL_OPACITY): the picture the library's
// translucent sprite gives at that opacity, to the pixel. Between memory
// bitmaps of the game's depth the pixels are mixed here, in a loop the
// compiler sees whole, where the library calls its mixer for each pixel;
// elsewhere the library draws.
void draw_translucent(BITMAP* target, BITMAP* sprite, int x, int y, int opacity);

#endif
