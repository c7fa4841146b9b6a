#ifndef DISCS_BOARD_RUNS_H
#define DISCS_BOARD_RUNS_H

// What the board shows of a run and how it tells one game from another.

#include <string>
#include <vector>

// The key of the game a file holds: a digest of its score, the disc rows
// that come into play and the pointer entries it plays, the bytes that
// decide the game. The rows that never join and the trailing entries are
// left out, so a file that differs only there is the same run.
std::string game_key(const std::vector<unsigned char>& bytes, int score);

// Frames a second, the game's pace.
int frames_per_second();

// A moment in microseconds since 1970 as UTC: "2026-12-21 07:30:05" in the
// page, "2026-12-21T07:30:05Z" in JSON.
std::string date_of(long long us, bool for_json);

#endif
