#include <cerrno>
#include <filesystem>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "files/replay_store.h"
#include "rules/replay_layout.h"
#include "other_games_lock.h"
#include "scratch_folder.h"
#include "store_game.h"

namespace {

constexpr int PLAYING = 6;
constexpr int GAMES_EACH = 40;

// The best file weighed by its stored score: what the store itself does with
// the weight is what is tried here.
int stored_score_of(const std::string& path)
{
    return read_stored_score(path.c_str());
}

// Every whole file verifies here, at its stored score.
bool whole_file_verifies(const std::string& path, int& score)
{
    score = read_stored_score(path.c_str());
    std::error_code error;
    return replay_layout(score, static_cast<long long>(std::filesystem::file_size(path, error))).complete && !error;
}

constexpr std::int64_t DATE = 1766300000;

StoreResult store_game(ReplayStore& store, int score, const Recording& recording)
{
    return store_game(store, score, recording, DATE + score, stored_score_of, whole_file_verifies);
}

// The scores one of the games running at once ends its games with: each
// game's a little higher than the others' of the same round, so that every
// store beats the stored best, and the rounds' stores come together.
std::vector<int> scores_of(int game)
{
    std::vector<int> scores;
    for (int round = 0; round < GAMES_EACH; ++round)
        scores.push_back(round * PLAYING + game + 1);
    return scores;
}

// Several games of one player running at once, each storing its games as
// they end, all into one data folder.
TEST(ReplayStore, GamesStoredAtOnceKeepTheHighestAsTheBest)
{
    ScratchFolder scratch;
    DataFolder folder = open_data_folder(scratch.path());
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> games;
    for (int game = 0; game < PLAYING; ++game) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char go;
            close(start[1]);
            (void)!read(start[0], &go, 1); // all start at once, when the pipe closes
            ReplayStore store(folder);
            auto recording = std::make_unique<Recording>();
            // A best once stored is never replaced by a lower game, so
            // each game finds at least its own best there afterwards.
            bool kept = true;
            for (int score : scores_of(game)) {
                kept = store_game(store, score, *recording).stored() && kept;
                kept = read_stored_score(store.best_replay().c_str()) >= score && kept;
            }
            _exit(kept ? 0 : 1);
        }
        games.push_back(pid);
    }
    close(start[0]);
    close(start[1]);
    int highest = 0;
    for (int game = 0; game < PLAYING; ++game) {
        int status = 0;
        ASSERT_EQ(waitpid(games[game], &status, 0), games[game]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "game " << game << " did not store, or saw a lower game replace its best";
        for (int score : scores_of(game))
            highest = std::max(highest, score);
    }
    ReplayStore store(folder);
    EXPECT_EQ(read_stored_score(store.best_replay().c_str()), highest);
    EXPECT_TRUE(replay_layout(highest, std::filesystem::file_size(store.best_replay())).complete);
    // The table holds the ten highest of all, each in its own whole file.
    std::vector<ScoreRow> rows = store.scores().rows(whole_file_verifies);
    ASSERT_EQ(rows.size(), std::size_t{SCORE_TABLE_ROWS});
    for (int i = 0; i < SCORE_TABLE_ROWS; ++i) {
        EXPECT_EQ(rows[i].score, highest - i);
        int score = 0;
        EXPECT_TRUE(whole_file_verifies(store.scores().path(rows[i]), score) && score == rows[i].score);
    }
}

TEST(ReplayStore, SaysOnceWhenGamesCannotBeStored)
{
    ScratchFolder scratch;
    write_text(scratch / "discs", "a file where the folder would be");
    ReplayStore unusable(open_data_folder(scratch / "discs"));
    EXPECT_EQ(unusable.take_notice(),
              (std::vector<std::string>{"Games will not be stored:", (scratch / "discs") + " is not a folder"}));
    auto recording = std::make_unique<Recording>();
    EXPECT_FALSE(store_game(unusable, 10, *recording).stored());
    EXPECT_TRUE(unusable.take_notice().empty()) << "said already";

    ReplayStore usable(open_data_folder(scratch / "data"));
    EXPECT_TRUE(usable.take_notice().empty());
    // A store that fails in a folder that can be written says why, and only
    // that: the next game may well be stored.
    {
        OtherGamesLock other(open_data_folder(scratch / "data"));
        ASSERT_TRUE(other.take());
        PendingStore pending(usable, 10, *recording, 0, DATE, stored_score_of, whole_file_verifies);
        EXPECT_TRUE(pending.step(STORE_WAIT_MS));
        EXPECT_FALSE(pending.result().stored());
    }
    EXPECT_TRUE(usable.take_notice().empty()) << "the folder can be written";
    EXPECT_TRUE(store_game(usable, 10, *recording).stored());
    // The folder gone from under the game, a file in its place.
    std::filesystem::remove_all(scratch / "data");
    write_text(scratch / "data", "a file where the folder was");
    EXPECT_FALSE(store_game(usable, 11, *recording).stored());
    EXPECT_EQ(usable.take_notice(),
              (std::vector<std::string>{"Games will not be stored:", (scratch / "data") + " is not a folder"}));
    EXPECT_FALSE(store_game(usable, 12, *recording).stored());
    EXPECT_TRUE(usable.take_notice().empty()) << "said already";
}

// A file where the scores' folder goes costs the table alone: the replays
// are stored, the one reason names the folder, and later games are stored.
TEST(ReplayStore, AFileInTheScoresPlaceIsTheOneReason)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    write_text(store.scores().folder(), "mine");
    auto recording = std::make_unique<Recording>();
    EXPECT_EQ(store_game(store, 10, *recording).failure, std::string(SCORES_FOLDER) + ": " + std::strerror(ENOTDIR));
    EXPECT_EQ(read_stored_score(store.last_replay().c_str()), 10);
    EXPECT_EQ(read_stored_score(store.best_replay().c_str()), 10);
    EXPECT_TRUE(store.take_notice().empty()) << "the folder can be written";
    EXPECT_EQ(read_text(store.scores().folder()), "mine");
}

// While another game holds the lock, a store waits a frame at a time and
// stores nothing; it stores once the lock is free, or gives up when its
// time is up and stores nothing at all, even once the lock is let go.
TEST(PendingStore, WaitsForAnotherGameUntilItsTimeIsUp)
{
    constexpr int START_MS = 5000;
    constexpr const char* HELD_TOO_LONG = "another game held the replay files for over 10 s";
    struct Case {
        const char* what;
        bool held;
        std::vector<int> waiting_at_ms; // after START_MS: still waiting
        int over_at_ms;                 // the lock let go first, unless given up on already
        std::string failure;
    };
    const Case cases[] = {
        {"free", false, {}, 0, ""},
        {"let go before the time is up", true, {0, STORE_WAIT_MS / 2, STORE_WAIT_MS - 1}, STORE_WAIT_MS - 1, ""},
        {"held until the time is up", true, {0, STORE_WAIT_MS - 1}, STORE_WAIT_MS, HELD_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        ReplayStore store(open_data_folder(scratch.path()));
        OtherGamesLock other(open_data_folder(scratch.path()));
        if (c.held) {
            ASSERT_TRUE(other.take());
        }
        auto recording = std::make_unique<Recording>();
        PendingStore pending(store, 10, *recording, START_MS, DATE, stored_score_of, whole_file_verifies);
        for (int ms : c.waiting_at_ms) {
            EXPECT_FALSE(pending.step(START_MS + ms)) << ms;
            EXPECT_TRUE(pending.waiting());
            EXPECT_FALSE(std::filesystem::exists(store.last_replay())) << "nothing is stored meanwhile";
        }
        if (!c.failure.empty()) {
            EXPECT_TRUE(pending.step(START_MS + c.over_at_ms)) << "given up on";
        }
        other.let_go();
        EXPECT_TRUE(pending.step(START_MS + c.over_at_ms));
        EXPECT_FALSE(pending.waiting());
        EXPECT_EQ(pending.result().failure, c.failure);
        EXPECT_EQ(std::filesystem::exists(store.last_replay()), c.failure.empty());
        EXPECT_EQ(std::filesystem::exists(store.best_replay()), c.failure.empty());
    }
}

// A file holds the positions of 19,895 frames and its five trailing
// entries: a longer game stored would never play back to its score.
TEST(PendingStore, AGameLongerThanAFileHoldsIsNotStored)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch.path()));
    auto recording = std::make_unique<Recording>();
    EXPECT_EQ(store_game(store, LONGEST_STORED_GAME + 1, *recording).failure,
              "the game outlasted the 19,895 frames a replay holds");
    EXPECT_FALSE(std::filesystem::exists(store.last_replay()));
    EXPECT_TRUE(store.take_notice().empty()) << "later games are stored";
    EXPECT_TRUE(store_game(store, LONGEST_STORED_GAME, *recording).stored());
    EXPECT_EQ(read_stored_score(store.last_replay().c_str()), LONGEST_STORED_GAME);
}

TEST(PendingStore, StoresNothingWithoutTheLock)
{
    ScratchFolder scratch;
    ASSERT_EQ(mkdir((scratch / STORE_LOCK_FILE).c_str(), 0700), 0);
    ReplayStore store(open_data_folder(scratch.path()));
    auto recording = std::make_unique<Recording>();
    PendingStore pending(store, 10, *recording, 0, DATE, stored_score_of, whole_file_verifies);
    EXPECT_TRUE(pending.step(0)) << "no wait: the lock can never be had";
    EXPECT_EQ(pending.result().failure, std::string(STORE_LOCK_FILE) + ": it is a folder, not a file");
    EXPECT_FALSE(std::filesystem::exists(store.last_replay()));
    EXPECT_FALSE(std::filesystem::exists(store.best_replay()));
}

} // namespace
