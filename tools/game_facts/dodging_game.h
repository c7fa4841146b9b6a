#ifndef DISCS_TOOLS_DODGING_GAME_H
#define DISCS_TOOLS_DODGING_GAME_H

// A game such as a player records, for the tests: the game's own rules run
// live on disc rows drawn from the game's ranges (the same every time),
// and in every frame the pointer goes where no disc catches it that frame,
// as a quick player's would, always inside the field. So a test gets a
// real recording of any length, one that every check of the game takes,
// without a window or a player.

#include <memory>
#include <vector>

#include "rules/engine.h"

// The rules after a game of `frames` frames in which the pointer dodged
// every disc, still running; its recording holds every disc row of the
// table and the entries of the frames played. Each variant is a game of
// other discs.
std::unique_ptr<Engine> dodging_game(int frames, unsigned variant = 0);

// The file of a game that dodges for score - 1 frames and is caught in the
// last one by the chasing disc: it plays back to score. Empty for a score
// outside 1 to what a file holds whole.
std::vector<unsigned char> caught_game(int score, unsigned variant = 0);

#endif
