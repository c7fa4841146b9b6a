#pragma once

#include "canvas.h"
#include "disc_look.h"

// Sprites are drawn with masked blits: everything that is not the shape is
// Allegro's mask pink, and edges blend into the shape's own dark rim rather
// than into pink, which would show as a fringe when the game stretches them.
constexpr int kPointerSize = 20;

Canvas make_pointer();
// The ghost's pointer in a race: the same arrow in the ghost's colour.
Canvas make_ghost_pointer();
Canvas make_disc_sprite(const DiscLook& look);
Canvas make_hilite();

// The pointer's colour at (x, y) in its own kPointerSize frame (the tip
// near the top-left corner); false where it is not.
bool pointer_colour_at(float x, float y, Color& out);
// A sprite disc's colour at (dx, dy) from its centre: shaded, darkening into
// its rim, and at least by rim_at_least (edge pixels blend into the rim).
Color disc_sprite_colour(const DiscLook& look, float dx, float dy, float radius, float rim_at_least);
