#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Engine.h"
#include "shared_engine.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

Bytes le32(int value)
{
    auto v = static_cast<unsigned>(value);
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// Replay files are written into and read from the working folder, so each
// test works in a fresh one; the engine is made once, where the assets are.
class ReplayFiles : public ::testing::Test {
protected:
    static Engine* engine;
    std::string home;
    std::string folder;

    static void SetUpTestSuite()
    {
        engine = shared_engine();
    }

    void SetUp() override
    {
        char cwd[PATH_MAX];
        ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
        home = cwd;
        char pattern[] = "/tmp/discs-replay-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder = pattern;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        fill_recording(1);
    }

    void TearDown() override
    {
        ASSERT_EQ(chdir(home.c_str()), 0);
        std::string cleanup = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(cleanup.c_str()), 0);
    }

    // A recording whose every value tells where it stands.
    static void fill_recording(int seed)
    {
        for (int r = 0; r < MAX_CIRCLES; ++r)
            for (int v = 0; v < CIRCLE_VALS_COUNT; ++v)
                engine->recording.replay_circles[r][v] = seed * 100000 + r * 10 + v;
        for (int k = 0; k < RECORDED_FRAMES; ++k) {
            engine->recording.replay_player[k][0] = seed * 1000000 + k;
            engine->recording.replay_player[k][1] = -(seed * 1000000 + k);
        }
    }

    // Runs store_game in a child process under the given limits, so that a
    // failing write or a missing right is real and stays in the child.
    static void store_in_child(int score, rlim_t file_size_limit, bool as_nobody)
    {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            if (file_size_limit != RLIM_INFINITY) {
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{file_size_limit, file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            engine->store_game(score);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
};

Engine* ReplayFiles::engine = nullptr;

TEST_F(ReplayFiles, StoredGameHasTheFormatsSizeAndLittleEndianFields)
{
    engine->store_game(1000);
    Bytes last = read_bytes("last_replay.rep");
    ASSERT_EQ(last.size(), 10444u);
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 4), le32(1000));
    EXPECT_EQ(Bytes(last.begin() + 4, last.begin() + 8), le32(engine->recording.replay_circles[0][0]));
    EXPECT_EQ(Bytes(last.begin() + 2404, last.begin() + 2408), le32(engine->recording.replay_player[0][0]));
    EXPECT_EQ(Bytes(last.end() - 4, last.end()), le32(engine->recording.replay_player[1004][1]));
    EXPECT_EQ(read_bytes("best_replay.rep"), last) << "a missing best is created by the first game";
}

TEST_F(ReplayFiles, BestIsReplacedOnlyByAHigherScore)
{
    engine->store_game(300);
    Bytes best = read_bytes("best_replay.rep");
    fill_recording(2);
    engine->store_game(300);
    EXPECT_EQ(read_bytes("best_replay.rep"), best) << "an equal score keeps the stored best";
    EXPECT_NE(read_bytes("last_replay.rep"), best);
    engine->store_game(301);
    EXPECT_EQ(read_bytes("best_replay.rep"), read_bytes("last_replay.rep"));
    EXPECT_EQ(read_stored_score("best_replay.rep"), 301);
}

TEST_F(ReplayFiles, StoringThenLoadingPutsTheSameValuesBack)
{
    engine->store_game(777);
    int circles[MAX_CIRCLES][CIRCLE_VALS_COUNT];
    std::copy(&engine->recording.replay_circles[0][0], &engine->recording.replay_circles[0][0] + MAX_CIRCLES * CIRCLE_VALS_COUNT,
              &circles[0][0]);
    std::vector<int> entries(&engine->recording.replay_player[0][0], &engine->recording.replay_player[0][0] + 2 * 782);
    fill_recording(3);
    ASSERT_TRUE(engine->load_replay("last_replay.rep"));
    EXPECT_TRUE(std::equal(&circles[0][0], &circles[0][0] + MAX_CIRCLES * CIRCLE_VALS_COUNT,
                           &engine->recording.replay_circles[0][0]));
    EXPECT_TRUE(std::equal(entries.begin(), entries.end(), &engine->recording.replay_player[0][0]));
    EXPECT_EQ(engine->recording.replay_player[782][0], 0) << "a load starts from a cleared recording";
}

TEST_F(ReplayFiles, StoredScoreOfMissingShortAndOddFiles)
{
    EXPECT_EQ(read_stored_score("missing.rep"), 0);
    write_bytes("short.rep", {1, 2, 3});
    EXPECT_EQ(read_stored_score("short.rep"), 0);
    write_bytes("negative.rep", le32(-42));
    EXPECT_EQ(read_stored_score("negative.rep"), -42);
    ASSERT_EQ(mkdir("folder.rep", 0755), 0);
    EXPECT_EQ(read_stored_score("folder.rep"), 0);
}

TEST_F(ReplayFiles, AFileWithoutAGameIsNotPlayedAndChangesNothing)
{
    write_bytes("short.rep", {9, 9, 9});
    engine->REPLAY = false;
    engine->show_replay("short.rep");
    engine->show_replay("missing.rep");
    EXPECT_FALSE(engine->REPLAY);
    EXPECT_EQ(engine->recording.replay_circles[0][0], 100000);
    EXPECT_EQ(engine->recording.replay_player[0][0], 1000000);
}

TEST_F(ReplayFiles, DamagedFilesReadOnlyWhatTheyHoldWithinTheRecording)
{
    struct {
        int stored_score;
        int entries_in_file;
        int entries_taken;
    } cases[] = {
        {100, 50, 50},                          // truncated: the rest is left zero
        {-5, 10, 0},                            // S + 5 = 0: no entries
        {-100, 10, 0},
        {INT_MAX, RECORDED_FRAMES + 3, RECORDED_FRAMES}, // S + 5 overflows 32 bits
        {19895, RECORDED_FRAMES, RECORDED_FRAMES},
    };
    for (const auto& c : cases) {
        fill_recording(1);
        Bytes file = le32(c.stored_score);
        for (int i = 0; i < MAX_CIRCLES * CIRCLE_VALS_COUNT; ++i)
            for (unsigned char b : le32(7))
                file.push_back(b);
        for (int k = 0; k < 2 * c.entries_in_file; ++k)
            for (unsigned char b : le32(5))
                file.push_back(b);
        file.push_back(0xAB); // a partial field is not taken
        write_bytes("damaged.rep", file);
        ASSERT_TRUE(engine->load_replay("damaged.rep"));
        EXPECT_EQ(engine->recording.replay_circles[99][5], 7);
        int taken = 0;
        while (taken < RECORDED_FRAMES && engine->recording.replay_player[taken][1] == 5)
            ++taken;
        EXPECT_EQ(taken, c.entries_taken) << "stored score " << c.stored_score;
        if (taken < RECORDED_FRAMES) {
            EXPECT_EQ(engine->recording.replay_player[taken][1], 0) << "a load starts from a cleared recording";
        }
    }
}

TEST_F(ReplayFiles, ALongGameStoresTheWholeRecordingAndNoMore)
{
    engine->store_game(25000);
    EXPECT_EQ(read_bytes("last_replay.rep").size(), 2404u + 8u * RECORDED_FRAMES);
    EXPECT_EQ(read_stored_score("last_replay.rep"), 25000);
}

TEST_F(ReplayFiles, AReadOnlyLastReplayIsLeftAndBestIsStillHandled)
{
    write_bytes("last_replay.rep", le32(5));
    ASSERT_EQ(chmod("last_replay.rep", 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    Bytes old_last = read_bytes("last_replay.rep");
    store_in_child(50, RLIM_INFINITY, true);
    EXPECT_EQ(read_bytes("last_replay.rep"), old_last);
    EXPECT_EQ(read_stored_score("best_replay.rep"), 50) << "a better game is still stored as the best";
    Bytes best = read_bytes("best_replay.rep");
    store_in_child(10, RLIM_INFINITY, true);
    EXPECT_EQ(read_bytes("best_replay.rep"), best) << "a worse game leaves the best intact";
}

TEST_F(ReplayFiles, AWriteThatFailsHalfWayLeavesTheOldFilesWhole)
{
    engine->store_game(3000);
    Bytes old_last = read_bytes("last_replay.rep");
    Bytes old_best = read_bytes("best_replay.rep");
    fill_recording(4);
    store_in_child(5000, 20000, false); // the new files would be about 42 kB
    EXPECT_EQ(read_bytes("last_replay.rep"), old_last);
    EXPECT_EQ(read_bytes("best_replay.rep"), old_best);
    EXPECT_EQ(system("ls | grep -v '^\\(last\\|best\\)_replay.rep$' | grep -q ."), 256) << "no temporary file is left";
}

// A game process killed while it stores: SIGKILL at random moments of a
// child that stores game after game, each with a higher score, so that both
// files are replaced every time.
class KilledStores : public ReplayFiles {
protected:
    static constexpr int KILLS = 100;
    static constexpr int FIRST_SCORE = 100;
    static constexpr int LONGEST_RUN_US = 10000;
    static constexpr time_t AN_HOUR = 3600;

    std::string scratch;

    void SetUp() override
    {
        ReplayFiles::SetUp();
        char pattern[] = "/tmp/discs-replay-scratch-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        scratch = pattern;
    }

    void TearDown() override
    {
        std::string cleanup = "rm -rf '" + scratch + "'";
        ASSERT_EQ(std::system(cleanup.c_str()), 0);
        ReplayFiles::TearDown();
    }

    // What a store of the game with this score writes when nothing stops it.
    Bytes whole_store(int score)
    {
        fill_recording(score);
        EXPECT_EQ(chdir(scratch.c_str()), 0);
        engine->store_game(score);
        Bytes bytes = read_bytes(LAST_REPLAY_FILE);
        EXPECT_EQ(chdir(folder.c_str()), 0);
        return bytes;
    }

    static void store_until_killed(int first_score, useconds_t run_us)
    {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int score = first_score;; ++score) {
                fill_recording(score);
                engine->store_game(score);
            }
        }
        usleep(run_us);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    static std::vector<std::string> other_files()
    {
        std::vector<std::string> names;
        DIR* dir = opendir(".");
        while (const dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != ".." && name != LAST_REPLAY_FILE && name != BEST_REPLAY_FILE &&
                name != STORE_LOCK_FILE)
                names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    static void set_age(const std::string& name, time_t seconds)
    {
        timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
    }
};

TEST_F(KilledStores, LeaveEachFileWholeAndTheirTemporaryFilesAreClearedLater)
{
    fill_recording(FIRST_SCORE);
    engine->store_game(FIRST_SCORE);
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> run_us(0, LONGEST_RUN_US);
    for (int round = 0; round < KILLS; ++round) {
        store_until_killed(read_stored_score(LAST_REPLAY_FILE) + 1, static_cast<useconds_t>(run_us(random)));
        for (const char* name : {LAST_REPLAY_FILE, BEST_REPLAY_FILE})
            ASSERT_TRUE(read_bytes(name) == whole_store(read_stored_score(name))) << name << " after kill " << round;
    }

    std::vector<std::string> left = other_files();
    ASSERT_FALSE(left.empty()) << "no kill came between a temporary file's creation and its renaming";
    for (const std::string& name : left)
        set_age(name, AN_HOUR);
    write_bytes("last_replay.rep.backup", le32(1));
    set_age("last_replay.rep.backup", AN_HOUR);
    write_bytes("best_replay.rep.partial-Ab12Cd", le32(2)); // another game's store under way
    int score = read_stored_score(LAST_REPLAY_FILE) + 1;
    fill_recording(score);
    engine->store_game(score);
    std::vector<std::string> kept = other_files();
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"best_replay.rep.partial-Ab12Cd", "last_replay.rep.backup"}))
        << left.size() << " files left by kills";
}

} // namespace
