#ifndef DISCS_TESTS_ENDLESS_PLAYBACK_H
#define DISCS_TESTS_ENDLESS_PLAYBACK_H

// For benchmarks: a playback in which discs fly and bounce but never reach
// the pointer, which stays outside the field, so that it plays the whole
// recording.

#include <random>

#include "rules/game_rules.h"

// Disc rows as a live game draws them (from a fixed seed), every one a
// straight disc so that none chases the pointer; the game begun.
inline void prepare_endless_playback(GameRules& e)
{
    std::minstd_rand random(1);
    GameRules drawn([&random]() { return static_cast<unsigned>(random()); });
    drawn.init_game(false);
    for (int row = 1; row < MAX_CIRCLES; ++row) {
        drawn.levelCounter = LEVEL_FRAMES - 1;
        drawn.tick({});
    }
    e.recording = drawn.recording;
    e.recording.replay_circles[0][AI_TYPE] = AI_STRAIGHT;
    for (auto& entry : e.recording.replay_player) {
        entry[0] = -1000;
        entry[1] = -1000;
    }
    e.init_game(true);
}

// The recording's first discs in the field at once, as many levels on would
// have them.
inline void place_discs(GameRules& e, int discs)
{
    for (int slot = 1; slot < discs; ++slot) {
        const int* row = e.recording.replay_circles[slot];
        e.theCircles.place(slot, Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL], row[CIR_Y_VEL]));
    }
    e.NUM_CIRCLES = discs;
}

#endif
