#pragma once

#include "canvas.h"

// How a disc of the game is shaded; shared by the sprites and by the
// decorative discs on the title and end pictures so they match.
struct DiscLook {
    Color centre;
    Color edge;
    Color ring;
    float ring_radius; // as a fraction of the disc radius
    float ring_width;
};

// The disc that chases the pointer: hot, with a bright ring.
DiscLook chaser_look();
// The straight discs: cool cyan-green.
DiscLook straight_look();

// Colour at (u, v), both in [-1, 1] relative to the disc; lit from top-left.
Color shade_disc(const DiscLook& look, float u, float v);

// Draws a shaded, anti-aliased disc over what the canvas holds.
void paint_disc(Canvas& canvas, const DiscLook& look, float cx, float cy, float radius, float alpha = 1.0f);
