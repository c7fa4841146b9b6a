#ifndef DISCS_RULES_RACE_H
#define DISCS_RULES_RACE_H

// A race against a recorded game. Only the chasing disc reacts to the
// pointer: the straight-flying crowd of a recording is the same for anyone
// who starts from its rows. So a live game that starts from the recording's
// disc rows (those its game brought into play; any later disc is drawn as in
// any game) meets the very crowd the recording met, and the recording's
// pointer runs beside the player's as a ghost, where the recording had it in
// every frame until its game ended. The race is recorded and stored as any
// game: its recording holds the rows it started from.

#include <memory>
#include <vector>

#include "rules/replay_check.h"
#include "rules/replay_format.h"

struct Race {
    // The recorded game, its rows and its pointer.
    std::unique_ptr<Recording> ghost;
    // The frames its game lasted: its score as it plays back.
    int ghost_frames = 0;

    bool on() const { return ghost != nullptr; }
    // The rows the live game takes: those the recorded game brought into play.
    int rows() const;
    // Whether the ghost is on the field in the frame of this index (the one
    // showing "Score: frame"), and where.
    bool ghost_at(int frame, int& x, int& y) const;
};

// A race against the recording in a replay file's bytes (a file's, or bytes
// fetched from elsewhere), checked as a playback is: refused (check.refused())
// as a playback would be, the race then off.
Race race_of(const std::vector<unsigned char>& bytes, ReplayCheck& check);

#endif
