#ifndef DISCS_PICTURES_GRAPHICS_H
#define DISCS_PICTURES_GRAPHICS_H

#include <list>

#include "pictures/screen.h"
#include "system/clock.h"

struct BITMAP;
class particle;

// Where the menu's pacing reads the time; the game keeps the wall clock,
// tests drive their own.
using PacingClock = int (*)();

// The menu's drawing surface: a back buffer, the particles drawn over it,
// and the menu's pacing: the end of a menu frame's drawing, and when the
// next frame is due, about one frame every 16 ms. The screens' loop
// (screens/screen_loop.h) shows the buffer and waits.
class Graphics {
public:
    using Clock = PacingClock;

    explicit Graphics(Clock clock_source = clock_ms);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    BITMAP* get_buffer();

    // Steps and draws the particles and draws the framerate overlay: the
    // end of a menu frame's drawing, before the buffer is shown.
    void update();
    // When the next menu frame is due: at least `delay` ms after the one
    // before it began, so that the frame's own drawing counts toward the
    // delay.
    int next_frame_due() const;
    // A menu frame begins, once the one before has been shown and its
    // delay waited.
    void begin_frame();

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
};

#endif
