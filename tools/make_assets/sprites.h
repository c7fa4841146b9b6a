#pragma once

#include "canvas.h"
#include "disc_look.h"

// Sprites are drawn with masked blits: everything that is not the shape is
// Allegro's mask pink, and edges blend into the shape's own dark rim rather
// than into pink, which would show as a fringe when the game stretches them.
Canvas make_pointer();
Canvas make_disc_sprite(const DiscLook& look);
Canvas make_hilite();
