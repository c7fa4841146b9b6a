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
// A replay's check steps discs a million times for the longest game, so the
// discs in play are kept field by field (Circles, below) and a frame steps
// them all in one loop without a branch or a call, which the compiler runs
// several discs at a time; the hit box, fixed by the disc's size, is worked
// out once when a disc is placed. Circle is one disc on its own, and both
// step a disc by the same inline functions.

#include <cstdint>

#include "rules/field.h"
#include "rules/replay_format.h"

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

// One axis of lean(): the velocity pushed one step toward the target,
// never past the limit in that direction. Written as selects, not jumps,
// so that a loop over many discs can do several at once.
constexpr int leaned(int target, int position, int velocity)
{
    const int down = wrap_sub(velocity, 1);
    const int up = wrap_add(velocity, 1);
    const int held_down = down < -MAX_LEAN_SPEED ? -MAX_LEAN_SPEED : down;
    const int held_up = up > MAX_LEAN_SPEED ? MAX_LEAN_SPEED : up;
    return target < position ? held_down : held_up;
}

// Whether a disc spanning [start, start + size) on an axis is past either
// end of a field of that extent, so it bounces.
constexpr bool past_field(int start, int size, int extent)
{
    return start < 0 || wrap_add(start, size) > extent;
}

// A bounce on one axis: the velocity turned round, and the step taken with
// it; else both as they are.
struct AxisMotion {
    int position;
    int velocity;
};
constexpr AxisMotion bounced(AxisMotion motion, bool bounces)
{
    const int turned = wrap_neg(motion.velocity);
    return bounces ? AxisMotion{wrap_add(motion.position, turned), turned} : motion;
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

// Whether two hit spans on one axis, each from its square's corner, meet or
// overlap: both ends are included.
constexpr bool spans_meet(int corner1, HitSpan span1, int corner2, HitSpan span2)
{
    return wrap_add(corner1, span1.end) >= wrap_add(corner2, span2.start) &&
           wrap_add(corner1, span1.start) <= wrap_add(corner2, span2.end);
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
        itsXVel = leaned(x, itsX, itsXVel);
        itsYVel = leaned(y, itsY, itsYVel);
    }
    void collide(int dir)
    {
        if (dir == COLLIDE_VERTICAL) {
            const AxisMotion y = bounced({itsY, itsYVel}, true);
            itsY = y.position;
            itsYVel = y.velocity;
        } else {
            const AxisMotion x = bounced({itsX, itsXVel}, true);
            itsX = x.position;
            itsXVel = x.velocity;
        }
    }
    // Whether the disc's hit box meets that of the pointer, a square of side
    // size at (x1, y1): 1 when they meet or overlap, else 0.
    int testCollide(int x1, int y1, int size) const
    {
        const HitSpan pointer = pointer_hit_span(size);
        return spans_meet(itsX, hitSpan, x1, pointer) && spans_meet(itsY, hitSpan, y1, pointer);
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
    friend class Circles;
};

// The discs in play, up to MAX_CIRCLES, each field of every disc in an
// array of its own so that a frame's step reads and writes them in order.
class Circles {
public:
    Circle disc(int slot) const;
    void place(int slot, const Circle& disc);

    // What a frame's step did: the discs it moved, which the frame shows,
    // and how many of them hit the pointer. It stops at a disc of unknown
    // kind, which moves but is not shown (awry): the game cannot go on.
    struct Step {
        int moved;
        int hits;
        bool awry;
    };
    // Each of the first count discs moved, bounced off the field's edges,
    // leant toward the pointer at (x, y) if it chases, and tested against
    // the pointer's hit box, whose span is pointer.
    Step step(int count, int x, int y, HitSpan pointer);

private:
    int kind_[MAX_CIRCLES] = {};
    int x_[MAX_CIRCLES] = {};
    int y_[MAX_CIRCLES] = {};
    int size_[MAX_CIRCLES] = {};
    int x_vel_[MAX_CIRCLES] = {};
    int y_vel_[MAX_CIRCLES] = {};
    int shown_x_[MAX_CIRCLES] = {};
    int shown_y_[MAX_CIRCLES] = {};
    int hit_start_[MAX_CIRCLES] = {};
    int hit_end_[MAX_CIRCLES] = {};
    // The first slot holding a disc of unknown kind, or MAX_CIRCLES: the
    // step's loop runs up to it, so that it needs no test of the kind.
    int first_unknown_ = MAX_CIRCLES;
};

#endif
