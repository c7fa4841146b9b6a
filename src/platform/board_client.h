#ifndef DISCS_PLATFORM_BOARD_CLIENT_H
#define DISCS_PLATFORM_BOARD_CLIENT_H

// The game's transfers with the scoreboard (discs-board): a run sent and a
// page of runs or a run's replay fetched, each in the background so that
// no frame waits for the network, and a run fetched while the player waits.
// What the answers say is read by rules/board_answer.h. Every transfer
// gives up after BOARD_TIMEOUT_S seconds.

#include <memory>
#include <string>
#include <vector>

#include "files/player_key.h"
#include "rules/board_answer.h"

constexpr long BOARD_TIMEOUT_S = 5;

// A run's replay file sent to the board at board_url under name, signed
// with the player's key, which is usable (read_sent_run reads the answer).
std::unique_ptr<BoardTransfer> start_sending_run(const std::string& board_url, const std::string& name,
                                                 std::vector<unsigned char> replay, const PlayerKey& key);

// A request for a board's page of runs or a run's replay.
std::unique_ptr<BoardTransfer> start_fetching(const std::string& url);

// A run's replay file from a board (an address run_replay_address takes);
// false, with problem, when it cannot be had, and when a request to quit
// (quit_requested()) came first.
bool fetch_board_run(const std::string& url, std::vector<unsigned char>& replay, std::string& problem);

#endif
