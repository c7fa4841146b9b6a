/*
 * Runs a whole game as a loop of tick, show and observe, with each frame's pointer movement and
 * display supplied by the pacing object. A playback goes through the same loop with replay set, so
 * the recording must already hold a game.
 */
#include "screens/engine.h"

#include <allegro.h>
#include <memory>

#include "pictures/assets.h"
#include "pictures/pictures.h"
#include "system/clock.h"

void UnpacedFrames::show(Engine& engine)
{
    if (drawn_)
        engine.draw_frame(engine.buf);
}

Engine::Engine() : GameRules(clock_seeded_random())
{
    init();
}

Engine::~Engine()
{
    destroy_bitmap(buf);
}

void Engine::init()
{
    renderer_ = std::make_unique<FrameRenderer>();
    buf = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
}

void Engine::draw_frame(BITMAP* target) const
{
    renderer_->draw_frame(*this, target);
}

int Engine::mainLoop(bool replay, FramePacing& pacing, const FrameObserver& observer)
{
    init_game(replay);
    while (game_running()) {
        tick(pacing.next_move(*this));
        // Stops before show() and the observer, so neither gets the frame of such a tick.
        if (awry)
            break;
        pacing.show(*this);
        if (observer && !observer(*this))
            break;
    }
    return score;
}

int Engine::play_back(FramePacing& pacing, const FrameObserver& observer)
{
    return mainLoop(true, pacing, observer);
}

bool Engine::load_replay(const char* filename)
{
    return load_replay(read_replay_bytes(filename));
}

bool Engine::load_replay(const std::vector<unsigned char>& bytes)
{
    // Decoded apart, so that a failed read leaves the recording untouched.
    auto loaded = std::make_unique<Recording>();
    ReplayRead read;
    if (!decode_replay(bytes, *loaded, read))
        return false;
    recording = *loaded;
    return true;
}
