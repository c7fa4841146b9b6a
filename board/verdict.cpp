/*
 * Turns the findings of the replay check into one verdict. The first test that applies gives the
 * reason: a refusal, then untrusted frames, then a differing score; a verdict without a reason is
 * consistent.
 */
#include "verdict.h"

#include "rules/replay_check.h"

Verdict judge_replay(const std::vector<unsigned char>& bytes)
{
    ReplayCheck check = check_replay(bytes);
    Verdict verdict;
    verdict.score = check.stored_score;
    if (check.refused())
        verdict.reason = check.problem();
    else if (!check.verified() && !check.untrusted_frames().empty())
        verdict.reason = check.untrusted_frames() + ", not the " + std::to_string(check.stored_score) + " of its score";
    else if (!check.verified())
        verdict.reason = "it plays back to a score of " + std::to_string(check.trusted_score()) + ", not to its stored "
                         + std::to_string(check.stored_score);
    verdict.consistent = verdict.reason.empty();
    return verdict;
}
