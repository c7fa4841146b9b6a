/*
 * Plays a replay through to check it, then keeps its recording as the ghost of a race.
 */
#include "rules/race.h"

#include "rules/engine.h"

int Race::rows() const
{
    // 450 frames give 450 / 200 + 1 = 3 rows.
    return on() ? discs_for_score(ghost_frames) : 0;
}

bool Race::ghost_at(int frame, int& x, int& y) const
{
    if (!on() || frame < 0 || frame >= ghost_frames || frame >= RECORDED_FRAMES)
        return false;
    x = ghost->replay_player[frame][ENTRY_X];
    y = ghost->replay_player[frame][ENTRY_Y];
    return true;
}

Race race_of(const std::vector<unsigned char>& bytes, ReplayCheck& check)
{
    Race race;
    // A VERDICT check may stop before the playback ends, which would leave ghost_frames too small.
    check = check_replay(bytes, CheckExtent::WHOLE_PLAYBACK);
    if (check.refused())
        return race;
    auto ghost = std::make_unique<Recording>();
    ReplayRead read;
    if (!decode_replay(bytes, *ghost, read))
        return race;
    race.ghost = std::move(ghost);
    race.ghost_frames = check.frames;
    return race;
}
