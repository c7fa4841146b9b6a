#include "pictures/particle.h"

#include "pictures/drawing.h"

namespace {
constexpr int NO_LIMIT = -1;

// Only a particle beyond a limit and still moving away turns; one on the way
// back keeps its speed, so it cannot get caught turning to and fro.
bool moving_out(int position, int velocity, int maximum, int minimum)
{
    return (position > maximum && velocity > 0) || (position < minimum && velocity < 0);
}
}

particle::particle(int new_alpha, int new_lifetime, BITMAP* new_pic, int new_x, int new_y, int new_xvel, int new_yvel)
    : alpha(new_alpha),
      life(new_lifetime),
      lifetime(new_lifetime),
      x(new_x),
      y(new_y),
      x_vel(new_xvel),
      y_vel(new_yvel),
      first_alpha(new_alpha),
      max_x(NO_LIMIT),
      max_y(NO_LIMIT),
      min_x(NO_LIMIT),
      min_y(NO_LIMIT),
      picca(new_pic)
{
}

void particle::set_limits(int _max_x, int _min_x, int _max_y, int _min_y)
{
    max_x = _max_x;
    min_x = _min_x;
    max_y = _max_y;
    min_y = _min_y;
}

bool particle::update()
{
    --life;
    if (life <= 0)
        return false;
    x += x_vel;
    y += y_vel;
    if (max_x >= 0) {
        if (moving_out(x, x_vel, max_x, min_x))
            x_vel = -x_vel;
        if (moving_out(y, y_vel, max_y, min_y))
            y_vel = -y_vel;
    }
    // Reached only with a lifetime of 2 or more, since a shorter one has
    // expired above.
    const int alpha_change = first_alpha / lifetime;
    alpha = first_alpha - (lifetime - life) * alpha_change;
    return true;
}

void particle::draw(BITMAP* buf)
{
    draw_translucent(buf, picca, x, y, alpha);
}

int particle::get_alpha() const
{
    return alpha;
}

int particle::get_lifetime() const
{
    return lifetime;
}

int particle::get_x() const
{
    return x;
}

int particle::get_y() const
{
    return y;
}

int particle::get_x_vel() const
{
    return x_vel;
}

int particle::get_y_vel() const
{
    return y_vel;
}
