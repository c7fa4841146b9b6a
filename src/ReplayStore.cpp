/*
 * Writes a finished game to the player's last and best replay files under the folder's lock, and
 * keeps one message about games that cannot be stored. A store can fail in either file, but its
 * result names one failure, that of the last replay first.
 */
#include "ReplayStore.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* NOT_STORED = "Games will not be stored:";

// Why a store of the file failed, right after it did.
std::string store_failure(const char* name)
{
    return std::string(name) + ": " + std::strerror(errno);
}

int stored_score_of(const std::string& path)
{
    // The score as written in the file, without playing it back as trusted_score_of() does.
    return read_stored_score(path.c_str());
}

} // namespace

int trusted_score_of(const std::string& path)
{
    return check_replay_file(path.c_str()).trusted_score();
}

ReplayStore::ReplayStore(DataFolder folder) : folder_(std::move(folder))
{
    if (!folder_.usable()) {
        notice_ = folder_.problem;
        noticed_ = true;
    }
}

StoreResult ReplayStore::store(int score, const Recording& recording, const BestScore& best_score)
{
    StoreLock lock(folder_);
    StoreResult result;
    if (!store_replay_file(last_replay().c_str(), score, recording))
        result.failure = store_failure(LAST_REPLAY_FILE);
    // A tie keeps the older best. The best is tried even when the last replay failed, and
    // result.stored() comes last so that it guards the message alone, not the write.
    if (score > best_score(best_replay()) && !store_replay_file(best_replay().c_str(), score, recording) &&
        result.stored())
        result.failure = store_failure(BEST_REPLAY_FILE);
    // noticed_ stays set after take_notice() has emptied notice_, so later failures add no second
    // message.
    if (!result.stored() && !noticed_) {
        notice_ = "could not write the replay files in " + folder_.path;
        noticed_ = true;
    }
    return result;
}

std::vector<std::string> ReplayStore::take_over_old_files(const std::string& old_folder) const
{
    return carry_files_over(old_folder, folder_, {{LAST_REPLAY_FILE, nullptr}, {BEST_REPLAY_FILE, stored_score_of}});
}

std::vector<std::string> ReplayStore::take_notice()
{
    if (notice_.empty())
        return {};
    std::vector<std::string> lines{NOT_STORED, notice_};
    notice_.clear();
    return lines;
}
