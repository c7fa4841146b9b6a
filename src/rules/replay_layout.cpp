/*
 * Sums up a replay from its stored score and byte count alone; a score of 5 is complete from 2404
 * + 10 * 8 = 2484 bytes.
 */
#include "rules/replay_layout.h"

#include "rules/engine.h"
#include "rules/replay_format.h"

ReplayLayout replay_layout(int stored_score, long long size)
{
    ReplayLayout layout;
    layout.stored_score = stored_score;
    layout.size = size;
    long long wanted = replay_entries_for_score(stored_score);
    layout.entries = replay_entries_held(stored_score, size);
    layout.complete = size >= REPLAY_ENTRIES_OFFSET + wanted * REPLAY_ENTRY_BYTES;
    layout.discs = discs_for_score(stored_score);
    return layout;
}
