#ifndef DISCS_FILES_REPLAY_STORE_H
#define DISCS_FILES_REPLAY_STORE_H

// The player's replay files, kept in their data folder
// (system/data_folder.h): the last game played, the best one, and the
// table of the ten best (files/score_table.h). A store holds the folder's lock from
// weighing the best file to replacing the files, so that of two games stored
// at once the higher stays the best.
// While another game holds the lock, a store waits for it a frame at a time
// (PendingStore), for STORE_WAIT_MS at most; then the game is not stored.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/replay_file.h"
#include "files/score_table.h"
#include "system/data_folder.h"

constexpr const char* LAST_REPLAY_FILE = "last_replay.rep";
constexpr const char* BEST_REPLAY_FILE = "best_replay.rep";

// Far longer than a store takes: a lock held this long is held by a game
// that is stuck, or by something that is no game.
constexpr int STORE_WAIT_MS = 10000;

// What became of a game's store.
struct StoreResult {
    // Which file was not stored and why ("last_replay.rep: Permission
    // denied"); empty when both were handled as they should be.
    std::string failure;
    // The game replaced the best replay file.
    bool became_best = false;
    // Its row in the score table, from 0; NOT_ENTERED when it is not there.
    int place = NOT_ENTERED;

    bool stored() const { return failure.empty(); }
};

// The score a game must beat to replace the best replay file at this path.
using BestScore = std::function<int(const std::string& path)>;
// The game's: what the file plays back to (ReplayCheck::trusted_score).
int trusted_score_of(const std::string& path);
// The game's verdict on a file of the score table (ReplayCheck::verified).
bool verified_score_of(const std::string& path, int& score);

class ReplayStore {
public:
    explicit ReplayStore(DataFolder folder);

    std::string last_replay() const { return folder_.file(LAST_REPLAY_FILE); }
    std::string best_replay() const { return folder_.file(BEST_REPLAY_FILE); }
    const DataFolder& folder() const { return folder_; }

    ScoreTable& scores() { return scores_; }

    // The replay files a build tree kept in its own folder before they had a
    // data folder, moved into it (see carry_files_over()), the better best
    // by what each plays back to, as a store weighs it; what to tell the
    // player.
    std::vector<std::string> take_over_old_files(const std::string& old_folder) const;

    // What the player should be told, once, about games not being stored:
    // the lines of the message the first time games cannot be stored (the
    // folder is unusable from the start, or a store fails), then nothing.
    std::vector<std::string> take_notice();

private:
    friend class PendingStore;

    DataFolder folder_;
    ScoreTable scores_;
    std::string notice_;
    bool noticed_ = false;

    StoreResult store_locked(int score, const Recording& recording, const BestScore& best_score, std::int64_t date,
                             const VerifiedScore& verified);
    void note_failure();
};

// A store that never waits for the lock: step() tries once, and a loop
// calls it once a frame until it is over.
class PendingStore {
public:
    // Keeps a copy of the recording, so that the game may go on with its
    // own meanwhile. now_ms: the time on the game's clock; date: the
    // calendar's, for the score table.
    PendingStore(ReplayStore& replays, int score, const Recording& recording, int now_ms, std::int64_t date,
                 BestScore best_score = trusted_score_of, VerifiedScore verified = verified_score_of);

    // Stores the game if the lock can be had now, gives up if it has been
    // waited for STORE_WAIT_MS; whether the store is over.
    bool step(int now_ms);
    // Whether it waits for another game.
    bool waiting() const { return !over_; }
    // What became of it, once over.
    const StoreResult& result() const { return result_; }

private:
    ReplayStore& replays_;
    int score_;
    std::unique_ptr<Recording> recording_;
    BestScore best_score_;
    std::int64_t date_;
    VerifiedScore verified_;
    int deadline_ms_;
    StoreLock lock_;
    bool over_ = false;
    StoreResult result_;
};

#endif
