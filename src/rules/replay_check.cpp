#include "rules/replay_check.h"

#include <algorithm>
#include <memory>

#include "rules/engine.h"
#include "rules/replay_format.h"
#include "rules/replay_plausibility.h"

namespace {

// The last disc row of unknown kind, or -1 when every row is known. The rows
// stay as the file has them while the playback runs, so this is looked for
// once, not every frame.
int last_unknown_row(const Recording& recording)
{
    for (int row = MAX_CIRCLES - 1; row >= 0; --row)
        if (!known_kind(recording.replay_circles[row][AI_TYPE]))
            return row;
    return -1;
}

// Settled once the file's positions are played and no disc row of unknown
// kind is still to be moved by a tick (one that has been moved ends the
// run). Every row can still come into play while the playback runs: the
// last joins at frame 19,800.
bool verdict_settled(const Engine& rules, int entries, int unknown_row)
{
    return rules.getScore() >= entries && unknown_row < rules.shown_circles();
}

} // namespace

ReplayCheck check_replay(const std::vector<unsigned char>& bytes, CheckExtent extent)
{
    ReplayCheck check;
    auto rules = std::make_unique<Engine>();
    ReplayRead read;
    if (!rules->load_replay(bytes, read))
        return check;
    // Judged on the engine's own recording, which the playback only reads.
    const DecodedReplay decoded{bytes.size(), rules->getRecording(), read};
    check.no_game = held_no_game(decoded);
    check.implausible = check.no_game.empty() ? implausibility(decoded) : check.no_game;
    rules->play_back();
    const int unknown_row = last_unknown_row(rules->getRecording());
    while (rules->game_running() &&
           (extent == CheckExtent::WHOLE_PLAYBACK || !verdict_settled(*rules, read.entries, unknown_row)))
        rules->tick({});
    check.outcome = rules->ended_awry() ? ReplayCheck::Outcome::UNKNOWN_KIND : ReplayCheck::Outcome::PLAYED;
    check.frames = rules->getScore();
    check.stored_score = read.stored_score;
    check.entries = read.entries;
    return check;
}

int ReplayCheck::trusted_score() const
{
    return playable() ? std::min(frames, entries) : 0;
}

std::string unknown_kind_problem(int frame)
{
    return "a disc of unknown kind comes into play in frame " + std::to_string(frame);
}

std::string ReplayCheck::problem() const
{
    switch (outcome) {
    case Outcome::NO_GAME:
        return NO_GAME_PROBLEM;
    case Outcome::UNKNOWN_KIND:
        return unknown_kind_problem(frames);
    default:
        return implausible;
    }
}

std::string ReplayCheck::refusal() const
{
    return no_game.empty() ? problem() : no_game;
}

std::string ReplayCheck::untrusted_frames() const
{
    if (!playable() || frames <= entries)
        return {};
    return "the file holds pointer positions for its first " + std::to_string(entries) + " frames only";
}
