/*
 * Judges a downloaded replay by playing it through the rules, and writes it to the data folder
 * only when no problem was found. The checks go from no game at all, over a game that is refused,
 * to one with bytes missing.
 */
#include "files/fetched_run.h"

#include <cerrno>
#include <cstring>

#include "files/replay_file.h"
#include "rules/replay_check.h"
#include "rules/replay_layout.h"

std::string fetched_run_problem(const std::vector<unsigned char>& replay, FetchedUse use)
{
    const ReplayCheck check = check_replay(replay);
    if (check.outcome == ReplayCheck::Outcome::NO_GAME)
        return "what it sent holds no game";
    if (check.refused())
        return std::string("what it sent cannot be ") + (use == FetchedUse::RACED ? "raced: " : "watched: ")
               + check.refusal();
    // The stored score tells how many bytes a whole game takes, so a download that lost its end is
    // caught here even if the check did not refuse it.
    if (!replay_layout(check.stored_score, static_cast<long long>(replay.size())).complete)
        return "what it sent is cut short: " + std::to_string(replay.size()) + " bytes, not a whole game";
    return "";
}

std::string keep_fetched_race(const DataFolder& folder, const std::vector<unsigned char>& replay,
                              std::string& problem)
{
    problem = folder.problem;
    if (!folder.usable())
        return "";
    // This overwrites problem with an empty text on success, so the caller needs no clearing of
    // its own.
    problem = fetched_run_problem(replay, FetchedUse::RACED);
    if (!problem.empty())
        return "";
    const std::string path = folder.file(FETCHED_CHALLENGE);
    if (!store_own_file(path, replay, REPLAY_KIND)) {
        problem = path + " cannot be written: " + std::strerror(errno);
        return "";
    }
    return path;
}
