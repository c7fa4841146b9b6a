#ifndef DISCS_PICTURES_GRAPHICS_H
#define DISCS_PICTURES_GRAPHICS_H

#include <list>

#include "pictures/frame_buffer.h"
#include "pictures/screen.h"

struct BITMAP;
class particle;

// The menu's drawing surface: a back buffer, the particles drawn over it,
// and the menu's pacing: the end of a menu frame's drawing, and when the
// next frame is due, about one frame every 16 ms. The time is the frame's,
// on the clock (system/clock.h) the screens' loop (screens/screen_loop.h)
// reads and hands on; the loop shows the buffer and waits.
class Graphics {
public:
    Graphics();
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    BITMAP* get_buffer();

    // Steps and draws the particles and draws the framerate overlay: the
    // end of a menu frame's drawing, before the buffer is shown.
    void update(int now);
    // When the next menu frame is due: at least `delay` ms after the one
    // before it began, so that the frame's own drawing counts toward the
    // delay.
    int next_frame_due() const;
    // A menu frame begins, once the one before has been shown and its
    // delay waited.
    void begin_frame(int now);

    // Opens a new measuring window: the menu is shown again after a pause
    // (the title screen, a game) that its frame rate must not count.
    void resume_measuring(int now);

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
    void update_framerate(int now);

    FrameBuffer buf;
    int start_of_tick;
    int start_of_second;
    int frames_this_second;
    int frames_last_second;
    int delay;
    int delay_changed;
    std::list<particle*> particle_list;
};

#endif
