#ifndef DISCS_PICTURES_H
#define DISCS_PICTURES_H

// Every picture the game shows is loaded here, and here alone is decided
// what a picture that cannot be loaded does: most end the run with a
// message naming them (fatal()), in the order the game loads them; a disc's
// sprite is reported and the game goes on without it (its discs are drawn
// plainly, FrameRenderer).

#include "Assets.h"

struct BITMAP;

// The picture, or null for a picture the game goes on without.
BITMAP* load_picture(Asset asset);

#endif
