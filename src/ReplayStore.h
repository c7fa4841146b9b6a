#ifndef DISCS_REPLAY_STORE_H
#define DISCS_REPLAY_STORE_H

// The player's two replay files, kept in their data folder
// (platform/data_folder.h): the last game played, and the best one. A store
// holds the folder's lock from weighing the best file to replacing the
// files, so that of two games stored at once the higher stays the best.

#include <functional>
#include <string>
#include <vector>

#include "ReplayFile.h"
#include "platform/data_folder.h"

constexpr const char* LAST_REPLAY_FILE = "last_replay.rep";
constexpr const char* BEST_REPLAY_FILE = "best_replay.rep";

// What became of a game's store.
struct StoreResult {
    // Which file was not stored and why ("last_replay.rep: Permission
    // denied"); empty when both were handled as they should be.
    std::string failure;

    bool stored() const { return failure.empty(); }
};

// The score a game must beat to replace the best replay file at this path.
using BestScore = std::function<int(const std::string& path)>;
// The game's: what the file plays back to (ReplayCheck::trusted_score).
int trusted_score_of(const std::string& path);

class ReplayStore {
public:
    explicit ReplayStore(DataFolder folder);

    std::string last_replay() const { return folder_.file(LAST_REPLAY_FILE); }
    std::string best_replay() const { return folder_.file(BEST_REPLAY_FILE); }

    // Stores a game as the last replay, and as the best when it beats what
    // best_score gives for the best file. Each file is whole, old or new,
    // either way.
    StoreResult store(int score, const Recording& recording, const BestScore& best_score = trusted_score_of);

    // The replay files a build tree kept in its own folder before they had a
    // data folder, moved into it (see carry_files_over()); what to tell the
    // player.
    std::vector<std::string> take_over_old_files(const std::string& old_folder) const;

    // What the player should be told, once, about games not being stored:
    // the lines of the message the first time games cannot be stored (the
    // folder is unusable from the start, or a store fails), then nothing.
    std::vector<std::string> take_notice();

private:
    DataFolder folder_;
    std::string notice_;
    bool noticed_ = false;
};

#endif
