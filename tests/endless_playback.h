#ifndef DISCS_TESTS_ENDLESS_PLAYBACK_H
#define DISCS_TESTS_ENDLESS_PLAYBACK_H

// For benchmarks: a playback in which discs fly and bounce but never reach
// the pointer, which stays outside the field, so that it plays the whole
// recording.

#include <algorithm>
#include <cstdlib>

#include "Circle.h"
#include "Engine.h"

// Disc rows from the game's own random ranges, the first of them not
// chasing the pointer; the game begun.
inline void prepare_endless_playback(Engine& e)
{
    std::srand(1);
    for (int r = 0; r < MAX_CIRCLES; ++r) {
        int row[CIRCLE_VALS_COUNT] = {r == 0 ? AI_CHASER : AI_STRAIGHT, std::rand() % 50 + 10, std::rand() % 50 + 10,
                                      std::rand() % 30 + 20, std::rand() % 20 - 10, std::rand() % 20 - 10};
        std::copy(row, row + CIRCLE_VALS_COUNT, e.recording.replay_circles[r]);
    }
    e.recording.replay_circles[0][AI_TYPE] = AI_STRAIGHT;
    for (auto& entry : e.recording.replay_player) {
        entry[0] = -1000;
        entry[1] = -1000;
    }
    e.init_game(true);
}

// The recording's first discs in the field at once, as many levels on would
// have them.
inline void place_discs(Engine& e, int discs)
{
    for (int slot = 1; slot < discs; ++slot) {
        const int* row = e.recording.replay_circles[slot];
        delete e.theCircles[slot];
        e.theCircles[slot] = new Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL],
                                        row[CIR_Y_VEL]);
    }
    e.NUM_CIRCLES = discs;
}

#endif
