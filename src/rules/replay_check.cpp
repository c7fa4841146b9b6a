#include "rules/replay_check.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "rules/game_rules.h"
#include "rules/replay_format.h"

namespace {

// Whether a disc row not yet moved by a tick is of unknown kind (one that
// has been moved is known, or the run would have ended). Every row can
// still come into play while the playback runs: the last joins at frame
// 19,800.
bool unknown_kind_waits(const GameRules& rules)
{
    const auto& rows = rules.recording.replay_circles;
    return std::any_of(std::begin(rows) + rules.shown_circles(), std::end(rows),
                       [](const int* row) { return !known_kind(row[AI_TYPE]); });
}

bool verdict_settled(const GameRules& rules, int entries)
{
    return rules.score >= entries && !unknown_kind_waits(rules);
}

} // namespace

ReplayCheck check_replay(const std::vector<unsigned char>& bytes, CheckExtent extent)
{
    ReplayCheck check;
    auto rules = std::make_unique<GameRules>();
    ReplayRead read;
    if (!decode_replay(bytes, rules->recording, read))
        return check;
    rules->init_game(true);
    while (rules->game_running() && (extent == CheckExtent::WHOLE_PLAYBACK || !verdict_settled(*rules, read.entries)))
        rules->tick({});
    check.outcome = rules->awry ? ReplayCheck::Outcome::UNKNOWN_KIND : ReplayCheck::Outcome::PLAYED;
    check.frames = rules->score;
    check.stored_score = read.stored_score;
    check.entries = read.entries;
    return check;
}

int ReplayCheck::trusted_score() const
{
    return playable() ? std::min(frames, entries) : 0;
}

std::string ReplayCheck::problem() const
{
    switch (outcome) {
    case Outcome::NO_GAME:
        return NO_GAME_PROBLEM;
    case Outcome::UNKNOWN_KIND:
        return "a disc of unknown kind comes into play in frame " + std::to_string(frames);
    default:
        return {};
    }
}

std::string ReplayCheck::untrusted_frames() const
{
    if (!playable() || frames <= entries)
        return {};
    return "the file holds pointer positions for its first " + std::to_string(entries) + " frames only";
}
