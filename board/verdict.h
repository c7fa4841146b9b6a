#ifndef DISCS_BOARD_VERDICT_H
#define DISCS_BOARD_VERDICT_H

// What the board makes of the bytes of a replay file sent to it: the game
// they hold, played through by the game's own rules, is either consistent
// with its stored score or refused with a reason the sender is shown. A
// file that cannot be a game the game recorded (discs it never deals, as a
// crafted easy game has, or a pointer off the field no disc reaches, as a
// forged top score has) is refused as the game refuses to race it.

#include <string>
#include <vector>

struct Verdict {
    bool consistent = false;
    // The stored score, the game's frames.
    int score = 0;
    // Why the file is refused; empty when it is consistent.
    std::string reason;
};

// By the game's one verdict on a replay file, on a rules object of its own:
// any number of threads judge at once.
Verdict judge_replay(const std::vector<unsigned char>& bytes);

#endif
