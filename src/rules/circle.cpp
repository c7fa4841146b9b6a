#include "rules/circle.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

constexpr int MAX_LEAN_SPEED = 10;
constexpr double HIT_BOX_FACTOR = 0.8;

int wrap_add(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int wrap_sub(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int wrap_neg(int a)
{
    return wrap_sub(0, a);
}

// One axis of lean(): push the velocity one step toward the target,
// never past the limit in that direction.
void lean_axis(int target, int position, int& velocity)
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

int shrunk(int size)
{
    return static_cast<int>(size * HIT_BOX_FACTOR);
}

} // namespace

bool known_kind(int kind)
{
    return std::find(std::begin(DISC_KINDS), std::end(DISC_KINDS), kind) != std::end(DISC_KINDS);
}

Circle::Circle(int kind, int x, int y, int size, int x_vel, int y_vel)
    : AIType(kind), itsX(x), itsY(y), itsSize(size), itsXVel(x_vel), itsYVel(y_vel), shownX(x), shownY(y)
{
}

int Circle::getLeft() const { return itsX; }
int Circle::getRight() const { return wrap_add(itsX, itsSize); }
int Circle::getTop() const { return itsY; }
int Circle::getBottom() const { return wrap_add(itsY, itsSize); }

void Circle::update()
{
    itsY = wrap_add(itsY, itsYVel);
    itsX = wrap_add(itsX, itsXVel);
    shownX = itsX;
    shownY = itsY;
}

void Circle::lean(int x, int y)
{
    if (AIType != AI_CHASER)
        return;
    lean_axis(x, itsX, itsXVel);
    lean_axis(y, itsY, itsYVel);
}

void Circle::collide(int dir)
{
    if (dir == COLLIDE_VERTICAL) {
        itsYVel = wrap_neg(itsYVel);
        itsY = wrap_add(itsY, itsYVel);
    } else {
        itsXVel = wrap_neg(itsXVel);
        itsX = wrap_add(itsX, itsXVel);
    }
}

int Circle::testCollide(int x1, int y1, int size) const
{
    int mouseSize = shrunk(size);
    int cirSize = shrunk(itsSize);
    int offset1 = wrap_sub(itsSize, cirSize) / 2;
    int offset2 = wrap_sub(size, mouseSize) / 2;

    int left1 = wrap_add(getLeft(), offset1);
    int right1 = wrap_sub(getRight(), offset1);
    int top1 = wrap_add(getTop(), offset1);
    int bottom1 = wrap_sub(getBottom(), offset1);

    int left2 = wrap_add(x1, offset2);
    int right2 = wrap_add(left2, mouseSize);
    int top2 = wrap_add(y1, offset2);
    int bottom2 = wrap_add(top2, mouseSize);

    if (right1 < left2)
        return 0;
    if (left1 > right2)
        return 0;
    if (bottom1 < top2)
        return 0;
    if (top1 > bottom2)
        return 0;
    return 1;
}

bool Circle::known_kind() const
{
    return ::known_kind(AIType);
}
