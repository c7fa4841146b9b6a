#ifndef DISCS_RULES_CIRCLE_H
#define DISCS_RULES_CIRCLE_H

// One disc of the play field: a square of side itsSize at (itsX, itsY) that
// moves by its velocity every frame. The rules keep it in the field by
// asking it to bounce; a chaser also steers toward the pointer. How a disc
// looks is the renderer's.
//
// Values may come from a shared replay file, so all arithmetic wraps as
// 32-bit two's complement instead of overflowing.

// The kinds of disc, a disc row's AI_TYPE field: a straight disc flies
// straight and bounces; a chaser swings around the pointer. No other kind
// can be played.
constexpr int AI_STRAIGHT = 0;
constexpr int AI_CHASER = 1;
constexpr int DISC_KINDS[] = {AI_CHASER, AI_STRAIGHT};
bool known_kind(int kind);

// Direction argument of collide() for a top or bottom edge.
constexpr int COLLIDE_VERTICAL = 1;
constexpr int COLLIDE_HORIZONTAL = 0;

class Circle {
public:
    Circle() = default;
    Circle(int kind, int x, int y, int size, int x_vel, int y_vel);

    int getLeft() const;
    int getRight() const;  // one past the last column
    int getTop() const;
    int getBottom() const; // one past the last row

    void update();
    void lean(int x, int y);
    void collide(int dir);
    int testCollide(int x1, int y1, int size) const;
    // Whether the disc's kind is one the game knows; a game cannot go on
    // with any other.
    bool known_kind() const;

    // What the frame shows: the disc where update() moved it, before any
    // bounce.
    int kind() const { return AIType; }
    int size() const { return itsSize; }
    int shown_x() const { return shownX; }
    int shown_y() const { return shownY; }

private:
    int AIType = AI_STRAIGHT;
    int itsX = 0;
    int itsY = 0;
    int itsSize = 0;
    int itsXVel = 0;
    int itsYVel = 0;
    int shownX = 0;
    int shownY = 0;
};

#endif
