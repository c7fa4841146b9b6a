#include "rules/circle.h"

Circle::Circle(int kind, int x, int y, int size, int x_vel, int y_vel)
    : AIType(kind), itsX(x), itsY(y), itsSize(size), itsXVel(x_vel), itsYVel(y_vel), shownX(x), shownY(y),
      hitSpan(disc_hit_span(size))
{
}
