#ifndef DISCS_TESTS_STORE_GAME_H
#define DISCS_TESTS_STORE_GAME_H

#include <cstdint>

#include "files/replay_store.h"
#include "system/clock.h"

// A game stored as the game stores one: a PendingStore stepped on the clock
// until it is over, waiting for another game's store meanwhile.
inline StoreResult store_game(ReplayStore& store, int score, const Recording& recording, std::int64_t date,
                              const BestScore& best_score = trusted_score_of,
                              const VerifiedScore& verified = verified_score_of)
{
    constexpr int STEP_MS = 1;
    PendingStore pending(store, score, recording, clock_ms(), date, best_score, verified);
    while (!pending.step(clock_ms()))
        wait_until(clock_ms() + STEP_MS);
    return pending.result();
}

#endif
