#ifndef DISCS_RULES_REPLAY_PLAUSIBILITY_H
#define DISCS_RULES_REPLAY_PLAUSIBILITY_H

// Whether a file can be a game this game recorded, before it is played or
// raced: any file named *.rep reaches the game (a file manager hands it
// other programs' files), and the format has no header to tell them apart.
// A recording always holds its whole disc table, and every disc that comes
// into play in a game of the file's score starts from values a live game
// draws: a chaser first, then straight discs, each inside NEW_ROW_RANGES;
// every pointer entry its game played lies in the field the rules clamp
// the pointer to. A file can play back
// without being one (a crafted game, a text, a top score made by keeping
// the pointer off the field); this says so, and why, apart from the verdict
// on how it plays. The board, `discs FILE`, a race and `discs-replay
// verify` all ask this one check.

#include <cstddef>
#include <string>
#include <vector>

#include "rules/engine.h"

// What the game says of a file that cannot be one of its own recordings,
// before the reason.
constexpr const char* NOT_RECORDED_HERE = "not a replay recorded by this game";

// A file's bytes as decode_replay() read them: how many there were, the
// recording they filled and what reading took. A check that has decoded a
// file to play it judges it on that recording rather than decode it again.
struct DecodedReplay {
    std::size_t size;
    const Recording& recording;
    ReplayRead read;
};

// Why the file's bytes hold no game at all, whatever else they hold ("not a
// replay recorded by this game: ..."): no whole table of discs, a score of
// 0, no pointer entry, or a first disc that is not the chaser, so that no
// disc could come into play and the race could never be lost. Said before
// anything else about such a file (a text, a file of zeros), which no
// window plays or races; empty when the bytes hold a game.
std::string held_no_game(const std::vector<unsigned char>& bytes);
std::string held_no_game(const DecodedReplay& decoded);

// Why the file's bytes cannot be a recording of this game ("not a replay
// recorded by this game: ..."): as held_no_game() says, or a disc in play
// that starts outside what a live game draws; empty when they can.
std::string implausibility(const std::vector<unsigned char>& bytes);
std::string implausibility(const DecodedReplay& decoded);

#endif
