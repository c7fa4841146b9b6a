/*
 * Pins down how a game becomes a replay file and comes back, then how the store treats the files
 * already standing in its folder. The ReplayFormat tests work on bytes in memory: recordings
 * filled with telltale values are encoded, decoded and measured. The ReplayFiles tests go through
 * real files: the fixture's one recording is filled or played first, store_this_game writes it
 * under a score passed separately, and the files are then read back. A test that refills the
 * recording after a store must copy it beforehand if it wants to compare. Tests about which game
 * is best need a really played game, because the stored best is weighed by playing it through.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "rules/engine.h"
#include "files/replay_file.h"
#include "rules/replay_layout.h"
#include "scratch_folder.h"
#include "store_game.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A file that can't be opened gives no bytes, the same as an empty one, so comparing two missing
// files would pass.
Bytes read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Opening for output cuts an existing file to nothing first, so no old tail stays behind shorter
// bytes.
void write_bytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The format's byte order, lowest byte first, built without the encoder so that the tests don't
// lean on the code they try. Going through unsigned makes negative values come out in two's
// complement: -42 gives d6 ff ff ff.
Bytes le32(int value)
{
    auto v = static_cast<unsigned>(value);
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
            static_cast<unsigned char>(v >> 24)};
}

// A recording whose every value tells where it stands.
void fill(Recording& recording, int seed)
{
    // A row has 6 values, fewer than the step of 10, so no two fields share a value: row 99, value
    // 5 with seed 1 is 100995. A field read from the wrong place therefore shows.
    for (int r = 0; r < MAX_CIRCLES; ++r)
        for (int v = 0; v < CIRCLE_VALS_COUNT; ++v)
            recording.replay_circles[r][v] = seed * 100000 + r * 10 + v;
    // x and y differ in sign, so swapping them shows, and k stays below 1,000,000, so entries of
    // different seeds never share a value.
    for (int k = 0; k < RECORDED_FRAMES; ++k) {
        recording.replay_player[k][ENTRY_X] = seed * 1000000 + k;
        recording.replay_player[k][ENTRY_Y] = -(seed * 1000000 + k);
    }
}

// On the heap because a recording is large: the entries alone are 19,900 pairs of ints.
std::unique_ptr<Recording> filled(int seed)
{
    auto recording = std::make_unique<Recording>();
    fill(*recording, seed);
    return recording;
}

// 100 rows of 6 values: 600 fields, or 2,400 bytes in a file.
constexpr int ROW_FIELDS = MAX_CIRCLES * CIRCLE_VALS_COUNT;

// The disc rows' fields and the entries' fields, each as one run.
const int* row_fields(const Recording& recording)
{
    return &recording.replay_circles[0][0];
}

const int* entry_fields(const Recording& recording)
{
    return &recording.replay_player[0][0];
}

// The caller must keep offset + count within the bytes; nothing is checked here.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t count)
{
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + count);
}

// The format's one pin in numbers: if any of these change, every replay
// file players have kept reads differently.
TEST(ReplayFormat, IsPinnedToTheByte)
{
    auto recording = filled(1);
    Bytes game = encode_replay(1000, *recording);
    // 4 bytes of score, 2,400 of disc rows and 8 for each of the 1000 + 5 entries: 4 + 2400 + 8040
    // = 10444.
    ASSERT_EQ(game.size(), 10444u);
    EXPECT_EQ(slice(game, 0, 4), (Bytes{0xe8, 0x03, 0x00, 0x00})) << "the score, 1000";
    EXPECT_EQ(slice(game, 4, 4), (Bytes{0xa0, 0x86, 0x01, 0x00})) << "the first disc's kind, 100000";
    EXPECT_EQ(slice(game, 2400, 4), (Bytes{0x83, 0x8a, 0x01, 0x00})) << "the last disc's y velocity, 100995";
    EXPECT_EQ(slice(game, 2404, 4), (Bytes{0x40, 0x42, 0x0f, 0x00})) << "the first entry's x, 1000000";
    // Entry 1004 is the last, at 2404 + 8 * 1004 = 10436, and its y follows 4 bytes later.
    EXPECT_EQ(slice(game, 10440, 4), (Bytes{0xd4, 0xb9, 0xf0, 0xff})) << "the last entry's y, -1001004";

    // The entries are score + 5 held within 0 and 19,900, and the size is 2404 + 8 * entries. A
    // score of -5 just reaches no entries and 19895 just fills the recording; INT_MAX also shows
    // that adding 5 must not overflow.
    struct {
        int score;
        std::size_t size;
    } sizes[] = {
        {0, 2444}, {1, 2452}, {-5, 2404}, {-6, 2404}, {INT_MIN, 2404}, {19895, 161604}, {19896, 161604},
        {INT_MAX, 161604},
    };
    for (const auto& c : sizes)
        EXPECT_EQ(encode_replay(c.score, *recording).size(), c.size) << "score " << c.score;
    EXPECT_EQ(MAX_REPLAY_BYTES, 161604u);
}

TEST(ReplayFormat, DecodingGivesBackWhatWasEncoded)
{
    auto recording = filled(1);
    for (int score : {1000, 0, 1, -5, INT_MIN, RECORDED_FRAMES - REPLAY_TRAILING_ENTRIES, INT_MAX}) {
        SCOPED_TRACE(score);
        // Starts out full of another seed's values, so whatever decoding fails to overwrite or
        // clear is caught below.
        auto decoded = filled(2);
        ReplayRead read;
        ASSERT_TRUE(decode_replay(encode_replay(score, *recording), *decoded, read));
        EXPECT_EQ(read.stored_score, score);
        EXPECT_EQ(read.entries, replay_entries_for_score(score));
        EXPECT_TRUE(std::equal(row_fields(*recording), row_fields(*recording) + ROW_FIELDS, row_fields(*decoded)));
        // Entries past those the score calls for aren't in the file and must read as 0. For score
        // 0 that leaves 5 entries, or 10 fields, to compare with the original.
        const int taken = ENTRY_VALS_COUNT * replay_entries_for_score(score);
        for (int i = 0; i < ENTRY_VALS_COUNT * RECORDED_FRAMES; ++i)
            ASSERT_EQ(entry_fields(*decoded)[i], i < taken ? entry_fields(*recording)[i] : 0) << "entry field " << i;
    }
}

// Whatever the bytes, the recording holds what they hold in whole fields,
// within what their score calls for and the recording's size, and zeros
// everywhere else: a short file plays the same wherever it is read.
TEST(ReplayFormat, DecodingTakesWholeFieldsIntoAClearedRecording)
{
    // The entries taken are the fewest of three: those in the file, those the score calls for, and
    // 19,900. With score 100 the call is for 105, so a file of 50 gives 50 and a file of 200 gives
    // 105. Rows cut short hold 3 * 6 + 2 = 20 fields, and the other 580 must be 0.
    struct {
        const char* what;
        int stored_score;
        int row_fields;   // in the file
        int entries;      // in the file
        bool partial_field;
        int entries_taken;
    } cases[] = {
        {"a whole game", 100, ROW_FIELDS, 105, false, 105},
        {"entries cut short", 100, ROW_FIELDS, 50, true, 50},
        {"more entries than its score calls for", 100, ROW_FIELDS, 200, false, 105},
        {"rows cut short", 100, 3 * CIRCLE_VALS_COUNT + 2, 0, true, 0},
        {"no rows", 100, 0, 0, false, 0},
        {"a score of -5 takes no entries", -5, ROW_FIELDS, 10, false, 0},
        {"a score far below 0", -100, ROW_FIELDS, 10, false, 0},
        {"S + 5 beyond 32 bits", INT_MAX, ROW_FIELDS, RECORDED_FRAMES + 3, false, RECORDED_FRAMES},
        {"the whole recording", RECORDED_FRAMES - 5, ROW_FIELDS, RECORDED_FRAMES, true, RECORDED_FRAMES},
    };
    // Two different values, neither of them 0, tell a row field from an entry field and both from
    // a cleared one.
    constexpr int ROW_VALUE = 7;
    constexpr int ENTRY_VALUE = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = le32(c.stored_score);
        for (int i = 0; i < c.row_fields; ++i)
            for (unsigned char b : le32(ROW_VALUE))
                file.push_back(b);
        for (int i = 0; i < ENTRY_VALS_COUNT * c.entries; ++i)
            for (unsigned char b : le32(ENTRY_VALUE))
                file.push_back(b);
        // Three bytes, one short of a field. They must be dropped whole: a field pieced together
        // from them would not be 0.
        if (c.partial_field)
            file.insert(file.end(), {0xab, 0xcd, 0xef});
        auto recording = filled(1);
        ReplayRead read;
        ASSERT_TRUE(decode_replay(file, *recording, read));
        EXPECT_EQ(read.stored_score, c.stored_score);
        EXPECT_EQ(read.entries, c.entries_taken);
        for (int i = 0; i < ROW_FIELDS; ++i)
            ASSERT_EQ(row_fields(*recording)[i], i < c.row_fields ? ROW_VALUE : 0) << "row field " << i;
        for (int i = 0; i < ENTRY_VALS_COUNT * RECORDED_FRAMES; ++i)
            ASSERT_EQ(entry_fields(*recording)[i], i < ENTRY_VALS_COUNT * c.entries_taken ? ENTRY_VALUE : 0)
                << "entry field " << i;
    }
}

TEST(ReplayFormat, BytesWithoutAScoreHoldNoGame)
{
    for (const Bytes& bytes : {Bytes{}, Bytes{1}, Bytes{1, 2, 3}}) {
        auto recording = filled(1);
        // Set to 99 beforehand so that the zeros expected below must have been written by the
        // decoder, even though it returns false.
        ReplayRead read{99, 99};
        EXPECT_FALSE(decode_replay(bytes, *recording, read)) << bytes.size() << " bytes";
        EXPECT_EQ(read.stored_score, 0);
        EXPECT_EQ(read.entries, 0);
        EXPECT_EQ(recording->replay_circles[0][0], 0) << "the recording is cleared all the same";
        EXPECT_EQ(recording->replay_player[0][0], 0);
    }
}

TEST(ReplayFormat, LayoutOfAFileFromItsScoreAndSize)
{
    // The discs follow from the score alone, one more for each 200 frames: 199 gives 1, 200 gives
    // 2, 1000 gives 6, up to 100 from 19800 on. A file cut within its rows still has the discs its
    // score tells. The entries are whole ones only: 3200 + 3 bytes after the rows make 400, short
    // of 1005, so that file isn't complete.
    struct {
        int stored_score;
        long long size;
        long long entries;
        bool complete;
        int discs;
    } cases[] = {
        {1000, 10444, 1005, true, 6},
        {1000, 2404 + 3200 + 3, 400, false, 6},
        {1000, 20000, 1005, true, 6},   // longer than its score calls for
        {-7, 2404, 0, true, 0},
        {0, 2444, 5, true, 0},          // no frame played: no disc
        {1, 2452, 6, true, 1},
        {199, 4, 0, false, 1},          // a score and nothing else
        {200, 2000, 0, false, 2},       // cut within the rows
        {19799, 161604, 19804, true, 99},
        {19800, 161604, 19805, true, 100},
        {INT_MAX, 161604, 19900, true, 100},
        {INT_MIN, 2404, 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "score " << c.stored_score << ", size " << c.size);
        ReplayLayout layout = replay_layout(c.stored_score, c.size);
        EXPECT_EQ(layout.stored_score, c.stored_score);
        EXPECT_EQ(layout.size, c.size);
        EXPECT_EQ(layout.entries, c.entries);
        EXPECT_EQ(layout.complete, c.complete);
        EXPECT_EQ(layout.discs, c.discs);
    }
}

// Each test stores and reads replay files in a scratch folder of its own,
// with a recording of its own to store.
class ReplayFiles : public ::testing::Test {
protected:
    std::unique_ptr<Recording> recording = std::make_unique<Recording>();
    // Must stay above the store and the paths, which are built from it: members are made in the
    // order declared and destroyed in reverse.
    ScratchFolder folder;
    ReplayStore store{DataFolder{folder.path(), ""}};
    const std::string last_path = folder / LAST_REPLAY_FILE;
    const std::string best_path = folder / BEST_REPLAY_FILE;

    void SetUp() override { fill_recording(1); }

    // As every game's does, the recording starts with the chaser: a file
    // without one holds no game, and a store would move it aside.
    void fill_recording(int seed)
    {
        // The fill comes first because it writes the first disc's kind too, as seed * 100000,
        // which the next line must replace.
        fill(*recording, seed);
        recording->replay_circles[0][AI_TYPE] = AI_CHASER;
    }

    // A real game, the pointer left where it starts until the chaser
    // catches it, in the recording; its score. The game's engine starts
    // with a cleared recording, as the game's own does.
    int play_a_game()
    {
        // The generator has a fixed seed and lives in the lambda, so each call plays the same game
        // and gives the same score. The recording may be copied out only after the game has been
        // played through.
        auto engine = std::make_unique<Engine>([random = std::minstd_rand(1)]() mutable { return unsigned(random()); });
        engine->play_game();
        const int score = play_through(*engine);
        *recording = engine->getRecording();
        return score;
    }

    // The game just played, with its score, as the game stores one.
    StoreResult store_this_game(int score) { return store_game(store, score, *recording, calendar_seconds()); }

    // Stores the game in a child process under the given limits, so that a
    // failing write or a missing right is real and stays in the child.
    void store_in_child(int score, rlim_t file_size_limit, bool as_nobody)
    {
        // The parent learns only whether the child got to its end, not whether the store
        // succeeded, since the result is dropped. Tests judge by the files left behind.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first: once the user is no longer root, changing the group would be
            // refused. Root has to be given up at all because it may write to read-only files.
            // When the tests don't run as root, the child just keeps its user.
            if (as_nobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(3);
            if (file_size_limit != RLIM_INFINITY) {
                // The signal sent for a write past the limit would end the process; ignored, it
                // lets the write fail with EFBIG, which the store can handle.
                signal(SIGXFSZ, SIG_IGN);
                rlimit limit{file_size_limit, file_size_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            store_this_game(score);
            // Leaves without running destructors, so the fixture and its scratch folder are torn
            // down by the parent alone.
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // The names in the folder that begin with prefix.
    std::vector<std::string> names_beginning(const std::string& prefix) const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            const std::string name = entry.path().filename().string();
            // Searching backwards from position 0 can match only at the very start, so this asks
            // whether the name begins with prefix.
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        return names;
    }
};


TEST_F(ReplayFiles, AGameIsStoredInTheFormatAndAMissingBestIsCreated)
{
    store_this_game(1000);
    Bytes last = read_bytes(last_path);
    EXPECT_EQ(last, encode_replay(1000, *recording));
    EXPECT_EQ(read_bytes(best_path), last) << "a missing best is created by the first game";
}

TEST_F(ReplayFiles, BestIsReplacedOnlyByAHigherScore)
{
    // A made-up recording wouldn't do here: the stored best has to play back to its score to hold
    // off an equal one.
    int score = play_a_game();
    EXPECT_TRUE(store_this_game(score).stored());
    Bytes best = read_bytes(best_path);
    // Other values under the same score, so that the bytes tell which of the two games a file
    // holds.
    fill_recording(2);
    store_this_game(score);
    EXPECT_EQ(read_bytes(best_path), best) << "an equal score keeps the stored best";
    // The last replay takes the new game whatever its score.
    EXPECT_NE(read_bytes(last_path), best);
    store_this_game(score + 1);
    EXPECT_EQ(read_bytes(best_path), read_bytes(last_path));
    EXPECT_EQ(read_stored_score(best_path.c_str()), score + 1);
}

// What a file plays back to decides whether a new game replaces it as the
// best, whatever score it claims. Every file here is made from one real game.
TEST_F(ReplayFiles, TheBestIsWhatItsFilePlaysBackTo)
{
    int score = play_a_game();
    const Recording game = *recording;
    Recording unknown_kind = game;
    unknown_kind.replay_circles[0][AI_TYPE] = 2;
    Bytes whole = encode_replay(score, game);
    // Keeps the score and rows but only score / 2 of the positions, so the file still claims the
    // full score while it can prove just half.
    Bytes cut = Bytes(whole.begin(), whole.begin() + REPLAY_ENTRIES_OFFSET + REPLAY_ENTRY_BYTES * (score / 2));
    // The outcome tells whether the file could be played, verified whether its claim held, and
    // trusted what a new game has to beat. The file edited to 99999 plays back to the real score,
    // so a game one frame better replaces it. The two-byte file claims nothing and so counts as
    // verified, at 0.
    struct {
        const char* file;
        Bytes bytes;
        ReplayCheck::Outcome outcome;
        bool verified;
        int trusted;
    } cases[] = {
        {"the game", whole, ReplayCheck::Outcome::PLAYED, true, score},
        {"its score edited up", encode_replay(99999, game), ReplayCheck::Outcome::PLAYED, false, score},
        {"a long game's recording", encode_replay(25000, game), ReplayCheck::Outcome::PLAYED, false, score},
        // Frames past the file's own positions play over zeros: not the file's.
        {"cut short", cut, ReplayCheck::Outcome::PLAYED, false, score / 2},
        {"a score alone", le32(score), ReplayCheck::Outcome::PLAYED, false, 0},
        {"a disc of unknown kind", encode_replay(score, unknown_kind), ReplayCheck::Outcome::UNKNOWN_KIND, false, 0},
        {"no score", {1, 2}, ReplayCheck::Outcome::NO_GAME, true, 0},
    };
    for (const auto& c : cases) {
        write_bytes(best_path, c.bytes);
        ReplayCheck check = check_replay_file(best_path.c_str());
        EXPECT_EQ(check.outcome, c.outcome) << c.file;
        EXPECT_EQ(check.verified(), c.verified) << c.file;
        ASSERT_EQ(check.trusted_score(), c.trusted) << c.file;
        EXPECT_EQ(check.problem().empty(), !check.refused()) << c.file;
        // Files that count for 0 are left out: one that holds no game, such as the two bytes,
        // would be moved aside rather than kept.
        if (c.trusted > 0) {
            *recording = game;
            store_this_game(c.trusted);
            EXPECT_EQ(read_bytes(best_path), c.bytes) << c.file << ": a game as good keeps it";
        }
        *recording = game;
        store_this_game(c.trusted + 1);
        EXPECT_EQ(read_stored_score(best_path.c_str()), c.trusted + 1) << c.file << ": a better game replaces it";
        // Weighing the best plays another file through, which must not spill into the recording
        // about to be stored. The count is 2 * 19,900 ints, every entry.
        EXPECT_TRUE(std::equal(&game.replay_player[0][0], &game.replay_player[0][0] + 2 * RECORDED_FRAMES,
                               &recording->replay_player[0][0]))
            << c.file << ": the recording stays the game's";
    }
}

// One reason, the first file's: the files after it fail for the same.
TEST_F(ReplayFiles, AStoreThatFailsSaysWhichFileAndWhy)
{
    fill_recording(2);
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    // Only the soft limit is lowered. The hard one stays, so this process, which goes on to run
    // other tests, may raise it again.
    small.rlim_cur = 1000; // less than any game's file
    void (*was)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    StoreResult result = store_this_game(10);
    // Put back before the result is looked at, so that the limit can't cut short what the test
    // program itself writes.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, was);
    EXPECT_EQ(result.failure, std::string(LAST_REPLAY_FILE) + ": " + std::strerror(EFBIG));
}

// What stands where a replay goes and does not read as one is moved
// aside, never written over, and the game is stored in its place.
TEST_F(ReplayFiles, WhatIsNoReplayIsMovedAsideAndTheGameStored)
{
    fill_recording(2);
    ASSERT_EQ(mkdir(last_path.c_str(), 0755), 0);
    // Longer than the 4 bytes of a score on purpose: read as one, "note" would be 1702129518, more
    // than any game reaches. Only a look at what follows shows that no game is there.
    write_bytes(best_path, {'n', 'o', 't', 'e', 's'});
    StoreResult result = store_this_game(10);
    EXPECT_TRUE(result.stored()) << result.failure;
    EXPECT_EQ(read_stored_score(last_path.c_str()), 10);
    EXPECT_EQ(read_stored_score(best_path.c_str()), 10);
    const std::vector<std::string> last_aside = names_beginning(std::string(LAST_REPLAY_FILE) + ".unreadable-");
    const std::vector<std::string> best_aside = names_beginning(std::string(BEST_REPLAY_FILE) + ".unreadable-");
    ASSERT_EQ(last_aside.size(), 1u);
    ASSERT_EQ(best_aside.size(), 1u);
    // A folder is moved as it stands, and the notes keep their bytes: moving aside loses nothing.
    EXPECT_TRUE(std::filesystem::is_directory(folder / last_aside[0]));
    EXPECT_EQ(read_bytes(folder / best_aside[0]), (Bytes{'n', 'o', 't', 'e', 's'}));
}

TEST_F(ReplayFiles, StoringThenLoadingPutsTheSameValuesBack)
{
    constexpr int SCORE = 777;
    const int entries = replay_entries_for_score(SCORE);
    store_this_game(SCORE);
    // Copied before the refill below, which puts other values in the fixture's recording, so a
    // load that merely handed those back would fail.
    auto stored = std::make_unique<Recording>(*recording);
    fill_recording(3);
    const std::unique_ptr<Recording> read = read_recording_file(last_path.c_str());
    ASSERT_TRUE(read);
    const Recording& loaded = *read;
    EXPECT_TRUE(std::equal(row_fields(*stored), row_fields(*stored) + ROW_FIELDS, row_fields(loaded)));
    EXPECT_TRUE(std::equal(entry_fields(*stored), entry_fields(*stored) + ENTRY_VALS_COUNT * entries,
                           entry_fields(loaded)));
    // Entry 782 is the first past the 777 + 5 stored. It was 1000782 in the recording, and the
    // file doesn't hold it.
    EXPECT_EQ(loaded.replay_player[entries][ENTRY_X], 0) << "a load starts from a cleared recording";
}

// A 0 doesn't tell a missing file, a short one or a folder from a game of score 0, while a
// negative score comes back as it stands.
TEST_F(ReplayFiles, StoredScoreOfMissingShortAndOddFiles)
{
    EXPECT_EQ(read_stored_score((folder / "missing.rep").c_str()), 0);
    write_bytes(folder / "short.rep", {1, 2, 3});
    EXPECT_EQ(read_stored_score((folder / "short.rep").c_str()), 0);
    write_bytes(folder / "negative.rep", le32(-42));
    EXPECT_EQ(read_stored_score((folder / "negative.rep").c_str()), -42);
    ASSERT_EQ(mkdir((folder / "folder.rep").c_str(), 0755), 0);
    EXPECT_EQ(read_stored_score((folder / "folder.rep").c_str()), 0);
}

// A missing file and one too short for a score are told alike, with the same outcome and the same
// text.
TEST_F(ReplayFiles, AFileWithoutAGameIsNotPlayedAndChangesNothing)
{
    write_bytes(folder / "short.rep", {9, 9, 9});
    for (const char* name : {"short.rep", "missing.rep"}) {
        ReplayCheck check = check_replay_file((folder / name).c_str());
        EXPECT_EQ(check.outcome, ReplayCheck::Outcome::NO_GAME) << name;
        EXPECT_EQ(check.problem(), NO_GAME_PROBLEM) << name;
    }
}

TEST_F(ReplayFiles, AReadOnlyLastReplayIsLeftAndBestIsStillHandled)
{
    auto earlier = filled(5);
    // With a chaser the file reads as a replay; without one the store would move it aside, and the
    // test would be about something else.
    earlier->replay_circles[0][AI_TYPE] = AI_CHASER;
    write_bytes(last_path, encode_replay(5, *earlier));
    ASSERT_EQ(chmod(last_path.c_str(), 0444), 0);
    // The child may run as another user, who needs to make files here to store the best. It also
    // means the folder's rights would let the read-only file be replaced by a rename, so leaving
    // it is the store's own doing.
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    Bytes old_last = read_bytes(last_path);
    int score = play_a_game();
    store_in_child(score, RLIM_INFINITY, true);
    EXPECT_EQ(read_bytes(last_path), old_last);
    EXPECT_EQ(read_stored_score(best_path.c_str()), score) << "a better game is still stored as the best";
    Bytes best = read_bytes(best_path);
    store_in_child(score - 1, RLIM_INFINITY, true);
    EXPECT_EQ(read_bytes(best_path), best) << "a worse game leaves the best intact";
}

TEST_F(ReplayFiles, AWriteThatFailsHalfWayLeavesTheOldFilesWhole)
{
    // 2404 + 8 * 3005 = 26444 bytes, written before any limit is set.
    store_this_game(3000);
    Bytes old_last = read_bytes(last_path);
    Bytes old_best = read_bytes(best_path);
    fill_recording(4);
    // The file would take 2404 + 8 * 5005 = 42444 bytes, so the write breaks off at 20000, past
    // the rows and among the entries. The old files can stay whole only if the new bytes go to
    // another file first.
    store_in_child(5000, 20000, false); // the new files would be about 42 kB
    EXPECT_EQ(read_bytes(last_path), old_last);
    EXPECT_EQ(read_bytes(best_path), old_best);
    // The scores' folder is searched as well, since a store writes game files there too.
    for (const std::string& place : {folder.path(), folder / SCORES_FOLDER})
        for (const auto& entry : std::filesystem::directory_iterator(place)) {
            const std::string name = entry.path().filename().string();
            const bool kept = name == LAST_REPLAY_FILE || name == BEST_REPLAY_FILE || name == SCORES_FOLDER
                              || name == SCORE_INDEX_FILE || name == STORE_LOCK_FILE || name.rfind("game-", 0) == 0;
            EXPECT_TRUE(kept) << name << ": no temporary file is left";
        }
}

} // namespace
