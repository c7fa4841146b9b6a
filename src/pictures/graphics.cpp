/*
 * Paces the menu and finishes each of its frames. begin_frame() stamps the start from which
 * next_frame_due() counts the delay; update() then moves the particles, draws them into the buffer
 * and counts the frame. Once a measuring window has run out, that count corrects the delay for the
 * frames that follow.
 */
#include "pictures/graphics.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>

#include "pictures/particle.h"

namespace {
constexpr int START_DELAY_MS = 16;
constexpr int DESIRED_DELAY_MS = 16;
constexpr int START_FRAMES_LAST_SECOND = 60;
constexpr int MEASURING_WINDOW_MS = 1000;
// The first corrections move the delay in full steps so that it settles
// quickly; after that they are damped so that it does not oscillate.
constexpr int UNDAMPED_WINDOWS = 5;
constexpr int DAMPING = 4;
constexpr int OVERLAY_LENGTH = 64;
constexpr int OVERLAY_X = 100;
constexpr int OVERLAY_Y = 10;
}

Graphics::Graphics()
    : start_of_tick(0),
      start_of_second(0),
      frames_this_second(0),
      frames_last_second(START_FRAMES_LAST_SECOND),
      delay(START_DELAY_MS),
      delay_changed(0)
{
}

Graphics::~Graphics()
{
    // The list owns its particles but not their pictures, which stay with whoever supplied them.
    for (particle* p : particle_list)
        delete p;
}

BITMAP* Graphics::get_buffer()
{
    return buf.get();
}

void Graphics::update(int now)
{
    // Stepping first means an expired particle is gone before drawing, and the overlay comes last
    // so that no particle covers it.
    update_particles();
    draw_particles();
    update_framerate(now);
}

int Graphics::next_frame_due() const
{
    return start_of_tick + delay;
}

void Graphics::begin_frame(int now)
{
    start_of_tick = now;
}

void Graphics::resume_measuring(int now)
{
    frames_this_second = 0;
    start_of_second = now;
}

void Graphics::add_particle(particle* new_particle)
{
    particle_list.push_back(new_particle);
}

void Graphics::add_particle(int alpha, int lifetime, BITMAP* picture, int x, int y, int xvel, int yvel)
{
    add_particle(new particle(alpha, lifetime, picture, x, y, xvel, yvel));
}

void Graphics::update_particles()
{
    for (auto it = particle_list.begin(); it != particle_list.end();) {
        if ((*it)->update()) {
            ++it;
        } else {
            delete *it;
            // erase() returns the element after the removed one, so this branch must not advance
            // the iterator as well.
            it = particle_list.erase(it);
        }
    }
}

void Graphics::draw_particles()
{
    for (particle* p : particle_list)
        p->draw(buf.get());
}

int Graphics::get_delay() const
{
    return delay;
}

int Graphics::get_frames_last_second() const
{
    return frames_last_second;
}

int Graphics::particle_count() const
{
    return static_cast<int>(particle_list.size());
}

int Graphics::corrected_delay(int delay, int frames, int windows_closed)
{
    // Needs frames above 0. At 50 frames a window the actual delay is 20 ms, 4 over the desired
    // 16, so a delay of 16 drops to 12, or to 15 once damped. The damped division truncates, so
    // frames of 13 to 19 ms leave the delay alone.
    const int actual_delay = MEASURING_WINDOW_MS / frames;
    int delay_difference = DESIRED_DELAY_MS - actual_delay;
    if (windows_closed > UNDAMPED_WINDOWS)
        delay_difference /= DAMPING;
    return std::max(0, delay + delay_difference);
}

void Graphics::update_framerate(int now)
{
    // Counted before the window is checked, so a closing window holds at least one frame and
    // corrected_delay() never divides by zero.
    ++frames_this_second;
    if (now > start_of_second + MEASURING_WINDOW_MS) {
        frames_last_second = frames_this_second;
        frames_this_second = 0;
        start_of_second = now;
        ++delay_changed;
        delay = corrected_delay(delay, frames_last_second, delay_changed);
    }
    char text[OVERLAY_LENGTH];
    std::snprintf(text, sizeof text, "Framerate: %i, Delay: %i", frames_last_second, delay);
    textout_centre_ex(buf.get(), font, text, OVERLAY_X, OVERLAY_Y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
}
