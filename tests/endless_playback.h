#ifndef DISCS_TESTS_ENDLESS_PLAYBACK_H
#define DISCS_TESTS_ENDLESS_PLAYBACK_H

// For benchmarks: a playback in which discs fly and bounce but never reach
// the pointer, which stays outside the field, so that it plays the whole
// recording.

#include <memory>
#include <random>

#include "rules/engine.h"

// Disc rows as a live game deals them (from a fixed seed), every one a
// straight disc so that none chases the pointer, and the pointer outside
// the field in every frame.
inline std::unique_ptr<Recording> endless_recording()
{
    std::minstd_rand random(1);
    const RandomNumber numbers = [&random]() { return static_cast<unsigned>(random()); };
    auto recording = std::make_unique<Recording>();
    for (int row = 0; row < MAX_CIRCLES; ++row)
        deal_row(recording->replay_circles[row], row == 0 ? AI_CHASER : AI_STRAIGHT, numbers);
    recording->replay_circles[0][AI_TYPE] = AI_STRAIGHT;
    for (auto& entry : recording->replay_player) {
        entry[0] = -1000;
        entry[1] = -1000;
    }
    return recording;
}

// That playback begun.
inline void prepare_endless_playback(Engine& e)
{
    e.load_recording(*endless_recording());
    e.play_back();
}

// Played on until the given discs are in the field, as many levels on
// have them.
inline void play_to_discs(Engine& e, int discs)
{
    while (e.getNumCircles() < discs && e.game_running())
        e.tick({});
}

#endif
