/*
 * Stores made-up games in a ReplayStore in a scratch folder and checks the score table that comes
 * of them: order, places, files kept, and what is rebuilt after damage. store_games feeds the
 * store, marking each recording with its own score, and rows() reads the table back, so a row can
 * be matched with the recording in its file. The damage tests store first, then change the index
 * or the files on disk, then call rows() again, since that call does the repair. Index, game files
 * and best replay share one data folder, and each test makes its own.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/replay_store.h"
#include "other_games_lock.h"
#include "rules/replay_layout.h"
#include "scratch_folder.h"
#include "store_game.h"

namespace {

namespace fs = std::filesystem;

// A fixed start instead of the clock gives the games the same dates in each run.
constexpr std::int64_t FIRST_DATE = 1766300000;

// A file verifies here when it is whole: what the table does with the
// verdict is what is tried, not the game's rules.
bool whole_file_verifies(const std::string& path, int& score)
{
    // The score is read first because the length a whole file must have depends on it. It is
    // handed out even when the verdict is false.
    score = read_stored_score(path.c_str());
    std::error_code error;
    // With the error code a missing file gives false instead of an exception, and the layout is
    // then not asked for.
    const auto size = fs::file_size(path, error);
    return !error && replay_layout(score, static_cast<long long>(size)).complete;
}

int stored_score_of(const std::string& path)
{
    return read_stored_score(path.c_str());
}

// A recording told apart from others by its chasing disc's start.
std::unique_ptr<Recording> recording_marked(int mark)
{
    auto recording = std::make_unique<Recording>();
    recording->replay_circles[0][CIR_X] = mark;
    return recording;
}

std::vector<int> scores_of(const std::vector<ScoreRow>& rows)
{
    std::vector<int> scores;
    for (const ScoreRow& row : rows)
        scores.push_back(row.score);
    return scores;
}

// Names that score_file_date does not accept, such as the index, are left out. The date it reads
// is not used.
std::set<std::string> game_files(const std::string& folder)
{
    std::set<std::string> names;
    std::int64_t date = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (score_file_date(entry.path().filename().string(), date))
            names.insert(entry.path().filename().string());
    return names;
}

// Games stored one after the other, the nth dated n seconds after the first.
std::vector<StoreResult> store_games(ReplayStore& store, const std::vector<int>& scores)
{
    std::vector<StoreResult> results;
    // Each call starts again at FIRST_DATE, so a second call on the same store brings games with
    // dates already taken, and their files must still be kept apart.
    std::int64_t date = FIRST_DATE;
    for (int score : scores)
        results.push_back(store_game(store, score, *recording_marked(score), date++, stored_score_of, whole_file_verifies));
    return results;
}

std::string case_name(std::string what)
{
    // Test names may hold letters, digits and underscores, so "a few, best first" becomes
    // "a_few__best_first". Two cases of one suite must not become the same name. The cast is
    // needed because isalnum is undefined for negative characters.
    std::replace_if(what.begin(), what.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return what;
}

struct TableCase {
    const char* what;
    std::vector<int> scores;
    // The table afterwards, best first, and the place each game took.
    std::vector<int> table;
    // Places count from 0 and are those at the moment of storing, not the final ones. For 10, 30,
    // 20 they are 0, 0, 1: 30 goes ahead of 10, then 20 goes between them.
    std::vector<int> places;
};

class ScoreTableGrows : public testing::TestWithParam<TableCase> {};

TEST_P(ScoreTableGrows, KeepsTheTenBestGamesWithTheirOwnReplays)
{
    const TableCase& c = GetParam();
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    std::vector<int> places;
    for (const StoreResult& result : store_games(store, c.scores)) {
        EXPECT_TRUE(result.stored()) << result.failure;
        places.push_back(result.place);
    }
    EXPECT_EQ(places, c.places);
    std::vector<ScoreRow> rows = store.scores().rows(whole_file_verifies);
    EXPECT_EQ(scores_of(rows), c.table);
    std::set<std::string> named;
    // Three things must agree for each row: the score in the index, the score stored in the file,
    // and the mark in the recording, which store_games set to the score. A row that points to
    // another game's file fails here.
    for (const ScoreRow& row : rows) {
        Recording recording;
        ReplayRead read;
        ASSERT_TRUE(load_replay_file(store.scores().path(row).c_str(), recording, read));
        EXPECT_EQ(read.stored_score, row.score);
        EXPECT_EQ(recording.replay_circles[0][CIR_X], row.score) << "the game's own recording";
        EXPECT_GE(row.date, FIRST_DATE);
        named.insert(row.file);
    }
    // Compares both ways: a file without a row fails as much as a row without a file. After eleven
    // games ten files must be left, the one of score 1 being gone.
    EXPECT_EQ(game_files(store.scores().folder()), named) << "a game that leaves the table takes its file along";
}

// In the last case ten games of 9 fill places 0 to 9. The eleventh 9 would come behind its equals,
// at place 10, so it is NOT_ENTERED. The 10 then takes place 0 and pushes the last 9 out, which
// leaves one 10 and nine 9s.
INSTANTIATE_TEST_SUITE_P(
    Games, ScoreTableGrows,
    testing::Values(TableCase{"first game", {66}, {66}, {0}},
                    TableCase{"a few, best first", {10, 30, 20}, {30, 20, 10}, {0, 0, 1}},
                    TableCase{"equal scores: the first stays ahead", {5, 5}, {5, 5}, {0, 1}},
                    TableCase{"eleven games: the lowest leaves",
                              {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                              {11, 10, 9, 8, 7, 6, 5, 4, 3, 2},
                              {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
                    TableCase{"a game equal to the tenth does not beat it",
                              {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10},
                              {10, 9, 9, 9, 9, 9, 9, 9, 9, 9},
                              {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, NOT_ENTERED, 0}}),
    [](const auto& test) { return case_name(test.param.what); });

TEST(ScoreTable, SaysWhenAGameBecameTheBest)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    std::vector<bool> best;
    for (const StoreResult& result : store_games(store, {20, 10, 30, 30}))
        best.push_back(result.became_best);
    // The second 30 equals the best without beating it, so it does not become the best. The extra
    // parentheses keep the macro from splitting its arguments at the commas in the braces.
    EXPECT_EQ(best, (std::vector<bool>{true, false, true, false}));
}

// What can become of the index, and of one game's file, between runs.
struct Damage {
    const char* what;
    // Gets the rows as they were before the damage, best first: rows[0] is the 40, rows[1] the 30,
    // rows[2] the 20 and rows[3] the 10.
    std::function<void(const ScoreTable& table, const std::vector<ScoreRow>& rows)> done;
    std::vector<int> table;
};

class DamagedIndex : public testing::TestWithParam<Damage> {};

TEST_P(DamagedIndex, IsRebuiltFromTheFilesThatVerify)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    // Stored out of order, so that the order of the scores differs from that of the dates and a
    // table rebuilt by date would be noticed.
    store_games(store, {40, 10, 30, 20});
    const std::vector<ScoreRow> before = store.scores().rows(whole_file_verifies);
    GetParam().done(store.scores(), before);
    std::vector<ScoreRow> rows = store.scores().rows(whole_file_verifies);
    EXPECT_EQ(scores_of(rows), GetParam().table);
    // Whole rows are compared, so a rebuilt row needs its old date and file name as well as its
    // score.
    for (const ScoreRow& row : rows)
        EXPECT_NE(std::find(before.begin(), before.end(), row), before.end()) << "dates come back from the names";
    // The rebuilt index is written down and reads again as it is.
    std::string error;
    std::vector<ScoreRow> reread;
    EXPECT_TRUE(parse_score_index(read_text(store.scores().folder() + "/" + SCORE_INDEX_FILE), reread, error))
        << error;
    EXPECT_EQ(reread, rows);
}

std::string index_of(const ScoreTable& table)
{
    return table.folder() + "/" + SCORE_INDEX_FILE;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedIndex,
    testing::Values(
        Damage{"missing", [](const ScoreTable& table, const auto&) { fs::remove(index_of(table)); }, {40, 30, 20, 10}},
        Damage{"empty", [](const ScoreTable& table, const auto&) { write_text(index_of(table), ""); },
               {40, 30, 20, 10}},
        Damage{"a line that does not read",
               [](const ScoreTable& table, const auto&) {
                   write_text(index_of(table), read_text(index_of(table)) + "hello\n");
               },
               {40, 30, 20, 10}},
        Damage{"a file name that leaves the folder",
               [](const ScoreTable& table, const auto&) {
                   // Had this row been believed, 99 would stand at the top of the table.
                   write_text(index_of(table), read_text(index_of(table)) + "99 1 ../../best_replay.rep\n");
               },
               {40, 30, 20, 10}},
        Damage{"a game's file gone",
               [](const ScoreTable& table, const auto& rows) { fs::remove(table.path(rows[1])); },
               {40, 20, 10}},
        Damage{"a row and its file edited to a higher score",
               [](const ScoreTable& table, const auto& rows) {
                   // The edited row is put first, so the scores still fall from row to row and the
                   // order does not give the edit away.
                   write_text(index_of(table), format_score_index({{50000, rows[2].date, rows[2].file}, rows[0],
                                                                   rows[1], rows[3]}));
                   // Opened for reading as well as writing, because writing alone would cut the
                   // file to nothing. The score at the file's start now agrees with the index, but
                   // the length is still that of a game of 20, so the file does not verify as one
                   // of 50000 and its row is dropped.
                   std::fstream file(table.path(rows[2]), std::ios::in | std::ios::out | std::ios::binary);
                   const int edited = 50000;
                   file.write(reinterpret_cast<const char*>(&edited), sizeof edited);
               },
               {40, 30, 10}},
        Damage{"rows out of the order of their scores",
               [](const ScoreTable& table, const auto& rows) {
                   // Each row is true, but the scores run 10, 30, 40, 20.
                   write_text(index_of(table), format_score_index({rows[3], rows[1], rows[0], rows[2]}));
               },
               {40, 30, 20, 10}},
        Damage{"a game's file replaced by a text",
               [](const ScoreTable& table, const auto& rows) { write_text(table.path(rows[1]), "not a game at all"); },
               {40, 20, 10}},
        Damage{"a game's file cut short, with the index gone",
               [](const ScoreTable& table, const auto& rows) {
                   // The file keeps the part before its entries, so its score can still be read,
                   // but it is too short to be whole. With the index gone as well, the rebuild
                   // must pass over it.
                   fs::resize_file(table.path(rows[0]), REPLAY_ENTRIES_OFFSET);
                   fs::remove(index_of(table));
               },
               {30, 20, 10}}),
    [](const auto& test) { return case_name(test.param.what); });

TEST(ScoreTable, RemovesARowAndItsFileOnce)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    store_games(store, {10, 30, 20});
    std::vector<ScoreRow> rows = store.scores().rows(whole_file_verifies);
    ASSERT_EQ(rows.size(), 3u);
    // An empty string means the row was removed, and other results say why not. The rows are 30,
    // 20, 10, so this takes out the 20.
    EXPECT_EQ(store.scores().remove(rows[1], whole_file_verifies), "");
    EXPECT_EQ(scores_of(store.scores().rows(whole_file_verifies)), (std::vector<int>{30, 10}));
    EXPECT_FALSE(fs::exists(store.scores().path(rows[1])));
    EXPECT_EQ(store.scores().remove(rows[1], whole_file_verifies), "its game is no longer in the table")
        << "gone already";
    EXPECT_TRUE(fs::exists(store.best_replay())) << "the best replay file stays as it is";
    // The index still lists the 30 when its file is deleted from outside. remove() must notice
    // that, and the table read afterwards no longer has the row.
    fs::remove(store.scores().path(rows[0]));
    EXPECT_EQ(store.scores().remove(rows[0], whole_file_verifies), "its game is no longer in the table")
        << "its file vanished";
    EXPECT_EQ(scores_of(store.scores().rows(whole_file_verifies)), (std::vector<int>{10}));
    OtherGamesLock other(open_data_folder(scratch / "data"));
    ASSERT_TRUE(other.take());
    // The 10 is still in the table, so the refusal here comes from the lock held on the same data
    // folder.
    EXPECT_EQ(store.scores().remove(rows[2], whole_file_verifies), "another game is storing. Try again.");
}

// A game file the index does not list, as a store killed between the file
// and the index leaves it, is taken in at the next store when it makes the
// table, and removed when it does not.
TEST(ScoreTable, AnUnlistedGameFileIsTakenInOrRemovedAtTheNextStore)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    store_games(store, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    const std::string index = read_text(index_of(store.scores()));
    store_games(store, {95});
    write_text(index_of(store.scores()), index); // as if killed before the index
    // Reading alone does not take in the unlisted 95: the old index still fits the nine files it
    // names.
    const std::vector<ScoreRow> nine = store.scores().rows(whole_file_verifies);
    ASSERT_EQ(nine.size(), 9u);
    // At the first store the 95 is taken in, which makes ten games from 95 down to 10, and the 5
    // is too low to enter. The 35 then pushes out the 10, the last of the nine rows read before.
    store_games(store, {5, 35});
    EXPECT_EQ(scores_of(store.scores().rows(whole_file_verifies)),
              (std::vector<int>{95, 90, 80, 70, 60, 50, 40, 35, 30, 20}));
    EXPECT_FALSE(fs::exists(store.scores().path(nine.back()))) << "the 10 left the table, file and all";
    std::size_t game_files = 0;
    for (const auto& entry : fs::directory_iterator(store.scores().folder()))
        game_files += entry.path().filename().string().rfind("game-", 0) == 0;
    EXPECT_EQ(game_files, 10u) << "the 5 never entered, and no file is left of it";
}

TEST(ScoreTable, IsEmptyWithoutGamesAndLeavesOtherFilesAlone)
{
    ScratchFolder scratch;
    ReplayStore store(open_data_folder(scratch / "data"));
    EXPECT_TRUE(store.scores().rows(whole_file_verifies).empty());
    EXPECT_FALSE(fs::exists(store.scores().folder())) << "nothing made before a game is stored";
    store_games(store, {10});
    write_text(store.scores().folder() + "/notes.txt", "mine");
    // Without the index the table has to be rebuilt by going through the folder, which is when a
    // foreign file could be taken for a game or removed.
    fs::remove(store.scores().folder() + "/" + SCORE_INDEX_FILE);
    EXPECT_EQ(scores_of(store.scores().rows(whole_file_verifies)), (std::vector<int>{10}));
    EXPECT_EQ(read_text(store.scores().folder() + "/notes.txt"), "mine");
}

} // namespace
