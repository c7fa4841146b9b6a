#ifndef DISCS_RULES_CIRCLE_H
#define DISCS_RULES_CIRCLE_H

// One disc of the play field: a square of side itsSize at (itsX, itsY) that
// moves by its velocity every frame. The rules keep it in the field by
// asking it to bounce; a chaser also steers toward the pointer. How a disc
// looks is the renderer's.
//
// Values may come from a shared replay file, so all arithmetic wraps as
// 32-bit two's complement instead of overflowing.
//
// A replay's check runs these once per disc a frame, a million times for the
// longest game, so the per-frame members are defined here to be inlined and
// the hit box, fixed by the disc's size, is worked out once when it is made.

#include <cstdint>

// The kinds of disc, a disc row's AI_TYPE field: a straight disc flies
// straight and bounces; a chaser swings around the pointer. No other kind
// can be played.
constexpr int AI_STRAIGHT = 0;
constexpr int AI_CHASER = 1;
constexpr int DISC_KINDS[] = {AI_CHASER, AI_STRAIGHT};

constexpr bool known_kind(int kind)
{
    for (int known : DISC_KINDS)
        if (kind == known)
            return true;
    return false;
}

// Direction argument of collide() for a top or bottom edge.
constexpr int COLLIDE_VERTICAL = 1;
constexpr int COLLIDE_HORIZONTAL = 0;

constexpr int wrap_add(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

constexpr int wrap_sub(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

constexpr int wrap_neg(int a)
{
    return wrap_sub(0, a);
}

// A chaser's speed on either axis, at most.
constexpr int MAX_LEAN_SPEED = 10;

// One axis of lean(): push the velocity one step toward the target,
// never past the limit in that direction.
inline void lean_axis(int target, int position, int& velocity)
{
    if (target < position) {
        velocity = wrap_sub(velocity, 1);
        if (velocity < -MAX_LEAN_SPEED)
            velocity = -MAX_LEAN_SPEED;
    } else {
        velocity = wrap_add(velocity, 1);
        if (velocity > MAX_LEAN_SPEED)
            velocity = MAX_LEAN_SPEED;
    }
}

// The side of the square that hits, four fifths of a side of the picture,
// rounded toward zero. The game has always worked it out as size * 0.8 in
// double; this is the same number for every int size. The double nearest
// 0.8 is exactly 0.8 * (1 + 2^-54), so that product, before rounding, is
// q * (1 + 2^-54) with q = 4 * size / 5: at least q and less than
// q + 2^-23 away from zero (|q| < 2^31). Rounding to the nearest double is
// monotonic and keeps the whole number trunc(q), so the product is never
// nearer zero than trunc(q); and since q's fraction is a multiple of 0.2,
// the product stays more than 0.19 short of the next whole number, which
// no rounding (at most 2^-23 here) crosses. Its truncation is trunc(q),
// which is what the integer division below gives.
constexpr int HIT_BOX_PARTS = 4;
constexpr int HIT_BOX_WHOLE = 5;
constexpr int hit_side(int size)
{
    return static_cast<int>(static_cast<int64_t>(size) * HIT_BOX_PARTS / HIT_BOX_WHOLE);
}

// Where a square of the given side hits, on either axis from its own
// corner: from start to end, both included. Its margin is half what the
// side loses, rounded toward zero; a disc's box ends that margin before its
// far side, the pointer's one hit side after the margin, a pixel shorter
// when the side loses an odd number.
struct HitSpan {
    int start;
    int end;
};
constexpr int hit_margin(int size)
{
    return wrap_sub(size, hit_side(size)) / 2;
}
constexpr HitSpan disc_hit_span(int size)
{
    return {hit_margin(size), wrap_sub(size, hit_margin(size))};
}
constexpr HitSpan pointer_hit_span(int size)
{
    return {hit_margin(size), wrap_add(hit_margin(size), hit_side(size))};
}

class Circle {
public:
    Circle() = default;
    Circle(int kind, int x, int y, int size, int x_vel, int y_vel);

    int getLeft() const { return itsX; }
    int getRight() const { return wrap_add(itsX, itsSize); } // one past the last column
    int getTop() const { return itsY; }
    int getBottom() const { return wrap_add(itsY, itsSize); } // one past the last row

    void update()
    {
        itsY = wrap_add(itsY, itsYVel);
        itsX = wrap_add(itsX, itsXVel);
        shownX = itsX;
        shownY = itsY;
    }
    void lean(int x, int y)
    {
        if (AIType != AI_CHASER)
            return;
        lean_axis(x, itsX, itsXVel);
        lean_axis(y, itsY, itsYVel);
    }
    void collide(int dir)
    {
        if (dir == COLLIDE_VERTICAL) {
            itsYVel = wrap_neg(itsYVel);
            itsY = wrap_add(itsY, itsYVel);
        } else {
            itsXVel = wrap_neg(itsXVel);
            itsX = wrap_add(itsX, itsXVel);
        }
    }
    // Whether the disc's hit box meets that of the pointer, a square of side
    // size at (x1, y1): 1 when they meet or overlap, else 0.
    int testCollide(int x1, int y1, int size) const
    {
        const HitSpan pointer = pointer_hit_span(size);
        int left1 = wrap_add(itsX, hitSpan.start);
        int right1 = wrap_add(itsX, hitSpan.end);
        int top1 = wrap_add(itsY, hitSpan.start);
        int bottom1 = wrap_add(itsY, hitSpan.end);
        int left2 = wrap_add(x1, pointer.start);
        int right2 = wrap_add(x1, pointer.end);
        int top2 = wrap_add(y1, pointer.start);
        int bottom2 = wrap_add(y1, pointer.end);
        return right1 >= left2 && left1 <= right2 && bottom1 >= top2 && top1 <= bottom2;
    }
    // Whether the disc's kind is one the game knows; a game cannot go on
    // with any other.
    bool known_kind() const { return ::known_kind(AIType); }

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
    HitSpan hitSpan = disc_hit_span(0);
};

#endif
