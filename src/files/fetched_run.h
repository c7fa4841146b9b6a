#ifndef DISCS_FILES_FETCHED_RUN_H
#define DISCS_FILES_FETCHED_RUN_H

// A run fetched from a scoreboard: its bytes are judged as a race judges a
// file before anything is kept or played, so that an answer cut short, a
// page of HTML or a forged game never stands in for the player's
// challenge.rep nor reaches the screen.

#include <string>
#include <vector>

#include "system/data_folder.h"

// Where a challenge fetched from a scoreboard is kept, in the data folder.
constexpr const char* FETCHED_CHALLENGE = "challenge.rep";

// What is done with a fetched run, as its problem says it.
enum class FetchedUse { RACED, WATCHED };

// Why fetched bytes are no run to watch or race: not whole, not a game
// this game recorded, not playable; empty when they are one.
std::string fetched_run_problem(const std::vector<unsigned char>& replay, FetchedUse use);

// The fetched run kept as the data folder's challenge.rep, once it is one
// (fetched_run_problem); its path, or empty with problem saying why it was
// not kept, the file there left as it was.
std::string keep_fetched_race(const DataFolder& folder, const std::vector<unsigned char>& replay,
                              std::string& problem);

#endif
