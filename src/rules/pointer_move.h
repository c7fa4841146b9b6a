#ifndef DISCS_RULES_POINTER_MOVE_H
#define DISCS_RULES_POINTER_MOVE_H

// A frame's pointer movement in game pixels: what the platform makes of the
// mouse and the rules take.
struct PointerMove {
    int dx = 0;
    int dy = 0;
};

#endif
