#include "rules/circle.h"

// On x86-64 the step is built twice, for the baseline processor and for
// AVX2, and the loader picks the one the processor runs: AVX2 steps eight
// discs at once where the baseline steps four, and has the selects and
// limits the step is made of as single instructions. Clang before 15
// names the loader's choice apart from the function, so that other files
// calling it do not link: there the baseline step alone is built.
#if defined(__x86_64__) && !(defined(__clang__) && __clang_major__ < 15)
#define DISCS_STEP_TARGETS __attribute__((target_clones("avx2", "default")))
#else
#define DISCS_STEP_TARGETS
#endif

Circle::Circle(int kind, int x, int y, int size, int x_vel, int y_vel)
    : AIType(kind), itsX(x), itsY(y), itsSize(size), itsXVel(x_vel), itsYVel(y_vel), shownX(x), shownY(y),
      hitSpan(disc_hit_span(size))
{
}

Circle Circles::disc(int slot) const
{
    Circle disc;
    disc.AIType = kind_[slot];
    disc.itsX = x_[slot];
    disc.itsY = y_[slot];
    disc.itsSize = size_[slot];
    disc.itsXVel = x_vel_[slot];
    disc.itsYVel = y_vel_[slot];
    disc.shownX = shown_x_[slot];
    disc.shownY = shown_y_[slot];
    disc.hitSpan = {hit_start_[slot], hit_end_[slot]};
    return disc;
}

void Circles::place(int slot, const Circle& disc)
{
    kind_[slot] = disc.AIType;
    x_[slot] = disc.itsX;
    y_[slot] = disc.itsY;
    size_[slot] = disc.itsSize;
    x_vel_[slot] = disc.itsXVel;
    y_vel_[slot] = disc.itsYVel;
    shown_x_[slot] = disc.shownX;
    shown_y_[slot] = disc.shownY;
    hit_start_[slot] = disc.hitSpan.start;
    hit_end_[slot] = disc.hitSpan.end;
    first_unknown_ = MAX_CIRCLES;
    for (int other = MAX_CIRCLES - 1; other >= 0; --other)
        if (!known_kind(kind_[other]))
            first_unknown_ = other;
}

// The same steps as Circle's update(), collide(), lean() and testCollide()
// in that order, as selects on locals so that the loop has no branch.
DISCS_STEP_TARGETS Circles::Step Circles::step(int count, int x, int y, HitSpan pointer)
{
    const int known = count < first_unknown_ ? count : first_unknown_;
    int hits = 0;
    for (int slot = 0; slot < known; ++slot) {
        const int moved_x = wrap_add(x_[slot], x_vel_[slot]);
        const int moved_y = wrap_add(y_[slot], y_vel_[slot]);
        shown_x_[slot] = moved_x;
        shown_y_[slot] = moved_y;
        const int size = size_[slot];
        AxisMotion across = bounced({moved_x, x_vel_[slot]}, past_field(moved_x, size, SCREEN_WIDTH));
        AxisMotion down = bounced({moved_y, y_vel_[slot]}, past_field(moved_y, size, SCREEN_HEIGHT));
        const bool chases = kind_[slot] == AI_CHASER;
        x_[slot] = across.position;
        y_[slot] = down.position;
        x_vel_[slot] = chases ? leaned(x, across.position, across.velocity) : across.velocity;
        y_vel_[slot] = chases ? leaned(y, down.position, down.velocity) : down.velocity;
        const HitSpan box = {hit_start_[slot], hit_end_[slot]};
        hits += spans_meet(across.position, box, x, pointer) && spans_meet(down.position, box, y, pointer);
    }
    if (known == count)
        return {count, hits, false};
    x_[known] = shown_x_[known] = wrap_add(x_[known], x_vel_[known]);
    y_[known] = shown_y_[known] = wrap_add(y_[known], y_vel_[known]);
    return {known, hits, true};
}
