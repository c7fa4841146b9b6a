#ifndef DISCS_GRAPHICS_H
#define DISCS_GRAPHICS_H

#include <list>

#include "Screen.h"
#include "platform/clock.h"

struct BITMAP;
class particle;

// Where the menu's pacing reads the time and how it waits for a time; the
// game keeps the wall clock, tests drive their own.
struct PacingClock {
    int (*now)() = clock_ms;
    void (*wait_until)(int tick) = ::wait_until;
};

// The menu's drawing surface: a back buffer, the particles drawn over it,
// and the end of a menu frame, which shows the buffer and paces the menu to
// about one frame every 16 ms.
class Graphics {
public:
    using Clock = PacingClock;

    explicit Graphics(Clock clock_source = Clock{});
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    BITMAP* get_buffer();

    // Steps and draws the particles, draws the framerate overlay, shows the
    // buffer and waits until at least `delay` ms have passed since the end
    // of the previous update().
    void update();

    // Opens a new measuring window: the menu is shown again after a pause
    // (the title screen, a game) that its frame rate must not count.
    void resume_measuring();

    // The list takes ownership of the particle.
    void add_particle(particle* new_particle);
    void add_particle(int alpha, int lifetime, BITMAP* picture, int x, int y, int xvel, int yvel);
    void update_particles();
    void draw_particles();

    int get_delay() const;
    int get_frames_last_second() const;
    int particle_count() const;

    // The delay after a measuring window of `frames` frames closed, when
    // `windows_closed` windows (this one included) have closed so far.
    static int corrected_delay(int delay, int frames, int windows_closed);

private:
    void update_framerate();

    Clock clock;
    BITMAP* buf;
    int start_of_tick;
    int start_of_second;
    int frames_this_second;
    int frames_last_second;
    int delay;
    int delay_changed;
    std::list<particle*> particle_list;
    bool should_draw_framerate;
};

#endif
