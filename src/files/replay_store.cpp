/*
 * Stores a finished game as the last replay, perhaps the best one, and perhaps a row of the score
 * table. PendingStore::step() is called again and again; the call that gets the lock runs
 * store_locked(), and a failed store goes on to note_failure(). What that finds waits in notice_
 * until take_notice() hands it over.
 */
#include "files/replay_store.h"

#include <cerrno>
#include <cstring>

#include "system/store_under_way.h"

namespace {

constexpr const char* NOT_STORED = "Games will not be stored:";
constexpr const char* LOCK_HELD_TOO_LONG = "another game held the replay files for over 10 s";
static_assert(STORE_WAIT_MS == 10000, "the message says how long");
constexpr const char* TOO_LONG_TO_STORE = "the game outlasted the 19,895 frames a replay holds";
static_assert(LONGEST_STORED_GAME == 19895, "the message says how long");

// Why a store of the file failed, right after it did.
std::string store_failure(const char* name)
{
    return std::string(name) + ": " + std::strerror(errno);
}

} // namespace

int trusted_score_of(const std::string& path)
{
    return check_replay_file(path.c_str()).trusted_score();
}

bool verified_score_of(const std::string& path, int& score)
{
    const ReplayCheck check = check_replay_file(path.c_str());
    score = check.stored_score;
    return check.verified();
}

ReplayStore::ReplayStore(DataFolder folder) : folder_(std::move(folder)), scores_(folder_)
{
    if (!folder_.usable()) {
        notice_ = folder_.problem;
        // A folder unusable from the start uses up the one notice, so later failed stores add
        // none.
        noticed_ = true;
    }
}

StoreResult ReplayStore::store_locked(int score, const Recording& recording, const BestScore& best_score,
                                      std::int64_t date, const VerifiedScore& verified)
{
    StoreUnderWay under_way;
    StoreResult result;
    if (!store_replay_file(last_replay().c_str(), score, recording))
        result.failure = store_failure(LAST_REPLAY_FILE);
    // A game that only equals the best leaves the older file: against a best of 66, 66 changes
    // nothing and 67 replaces it. A failed last replay does not keep the best file or the table
    // from being tried.
    if (score > best_score(best_replay())) {
        result.became_best = store_replay_file(best_replay().c_str(), score, recording);
        // The first failure is the one reported; a later one does not overwrite it.
        if (!result.became_best && result.stored())
            result.failure = store_failure(BEST_REPLAY_FILE);
    }
    if (!scores_.enter(score, recording, date, verified, result.place) && result.stored())
        result.failure = store_failure(SCORES_FOLDER);
    return result;
}

// Said only when the folder itself cannot be written now: a file that
// could not be replaced, or another game's long store, costs this game
// alone, and the end screen says so.
void ReplayStore::note_failure()
{
    if (noticed_)
        return;
    // Opened afresh to see how the folder stands now, since folder_ still holds the answer from
    // the start.
    const DataFolder now = open_data_folder(folder_.path);
    if (now.usable())
        return;
    notice_ = now.problem;
    noticed_ = true;
}

std::vector<std::string> ReplayStore::take_over_old_files(const std::string& old_folder) const
{
    return carry_files_over(old_folder, folder_, {{LAST_REPLAY_FILE, nullptr}, {BEST_REPLAY_FILE, trusted_score_of, &REPLAY_KIND}});
}

// The lock is only set up here and first tried in step(). A store begun at 5000 ms gives up at the
// first step from 15000 ms on that still finds the lock held.
PendingStore::PendingStore(ReplayStore& replays, int score, const Recording& recording, int now_ms,
                           std::int64_t date, BestScore best_score, VerifiedScore verified)
    : replays_(replays), score_(score), recording_(std::make_unique<Recording>(recording)),
      best_score_(std::move(best_score)), date_(date), verified_(std::move(verified)),
      deadline_ms_(now_ms + STORE_WAIT_MS), lock_(replays.folder_)
{
}

bool PendingStore::step(int now_ms)
{
    if (over_)
        return true;
    // Tested before the lock, so a game too long to store fails at once instead of waiting. The
    // lock is tried before the deadline is looked at, so one freed just in time still stores the
    // game, and a lock with a problem of its own ends the wait early.
    if (score_ > LONGEST_STORED_GAME)
        result_.failure = TOO_LONG_TO_STORE;
    else if (lock_.try_take())
        result_ = replays_.store_locked(score_, *recording_, best_score_, date_, verified_);
    else if (!lock_.problem().empty())
        result_.failure = std::string(STORE_LOCK_FILE) + ": " + lock_.problem();
    else if (now_ms >= deadline_ms_)
        result_.failure = LOCK_HELD_TOO_LONG;
    else
        return false;
    over_ = true;
    if (!result_.stored())
        replays_.note_failure();
    return true;
}

std::vector<std::string> ReplayStore::take_notice()
{
    if (notice_.empty())
        return {};
    std::vector<std::string> lines{NOT_STORED, notice_};
    // Emptied so that the next call returns nothing; noticed_ stays set, which keeps
    // note_failure() from filling it again.
    notice_.clear();
    return lines;
}
