#ifndef DISCS_PICTURES_PARTICLE_H
#define DISCS_PICTURES_PARTICLE_H

struct BITMAP;

// A sprite that drifts at a constant speed, fades out linearly over its
// life and, once given limits, bounces inside them.
class particle {
public:
    // Starts without limits.
    particle(int new_alpha, int new_lifetime, BITMAP* new_pic, int new_x, int new_y, int new_xvel, int new_yvel);

    // A negative maximum x switches bouncing off on both axes. The limits
    // hold the top-left corner, not the whole sprite.
    void set_limits(int _max_x, int _min_x, int _max_y, int _min_y);

    // One step; false once the particle has expired.
    bool update();
    void draw(BITMAP* buf);

    int get_alpha() const;
    int get_lifetime() const;
    int get_x() const;
    int get_y() const;
    int get_x_vel() const;
    int get_y_vel() const;

private:
    int alpha;
    int life;
    int lifetime;
    int x;
    int y;
    int x_vel;
    int y_vel;
    int first_alpha;
    int max_x;
    int max_y;
    int min_x;
    int min_y;
    // Shared with the particle's creator, which outlives it.
    BITMAP* picca;
};

#endif
