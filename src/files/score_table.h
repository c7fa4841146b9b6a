#ifndef DISCS_FILES_SCORE_TABLE_H
#define DISCS_FILES_SCORE_TABLE_H

// The player's ten best games, each kept whole as a replay file of its own
// in the data folder's "scores" folder, with an index that lists them best
// first with their scores and dates:
//
//   # Discs: the best games, best first: score, date (seconds since 1970, UTC), replay file
//   66 1766300462 game-1766300462-0.rep
//
// The index begins with that heading. It is written only under the store lock (system/data_folder.h),
// and replaced whole (system/safe_file.h), after the replay it names. When
// it is missing or damaged (a line that does not read, a file it names that
// is not there), the table is rebuilt from the folder's game files that play
// back to their stored scores; the date of each is in its name. Files of
// other names are never touched.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/replay_file.h"
#include "system/data_folder.h"

constexpr int SCORE_TABLE_ROWS = 10;
constexpr const char* SCORES_FOLDER = "scores";
constexpr const char* SCORE_INDEX_FILE = "index.txt";
// What ScoreTable::enter() gives for a game that does not make the table.
constexpr int NOT_ENTERED = -1;

struct ScoreRow {
    int score = 0;
    // When the game was stored: seconds since 1970, UTC.
    std::int64_t date = 0;
    // The replay's name in the scores folder.
    std::string file;

    bool operator==(const ScoreRow& other) const
    {
        return score == other.score && date == other.date && file == other.file;
    }
};

// Whether the replay file at path plays back to its stored score, and that
// score.
using VerifiedScore = std::function<bool(const std::string& path, int& score)>;

// The index's text for these rows, and the rows a text holds: false, with
// error saying where, when a line does not read (or names no game file).
std::string format_score_index(const std::vector<ScoreRow>& rows);
bool parse_score_index(const std::string& text, std::vector<ScoreRow>& rows, std::string& error);

// A game file's name for a game stored at date (the nth of that second),
// and the date a game file's name holds: false for a name that is not one.
std::string score_file_name(std::int64_t date, int nth);
bool score_file_date(const std::string& name, std::int64_t& date);

// The rows, best first: higher scores first, and of equal ones the game
// stored first; at most SCORE_TABLE_ROWS.
void rank_rows(std::vector<ScoreRow>& rows);

class ScoreTable {
public:
    explicit ScoreTable(DataFolder folder);

    std::string folder() const { return folder_.file(SCORES_FOLDER); }
    std::string path(const ScoreRow& row) const { return folder() + "/" + row.file; }

    // The table as it stands, rebuilt first when its index is missing or
    // damaged (and the rebuilt index stored when the store lock can be had
    // at once).
    std::vector<ScoreRow> rows(const VerifiedScore& verified);

    // For a caller that holds the store lock already: a game into the table
    // when it has room or the game beats its last row (which then leaves it,
    // file and all). Its row's place from 0, or NOT_ENTERED; false, with
    // errno saying why, when its file or the index could not be written.
    bool enter(int score, const Recording& recording, std::int64_t date, const VerifiedScore& verified,
               int& place);

    // Takes a row out of the table and removes its file, under the store
    // lock; false when another game holds the lock, the row is no longer in
    // the table or the index cannot be written.
    bool remove(const ScoreRow& row, const VerifiedScore& verified);

private:
    std::vector<ScoreRow> locked_rows(const VerifiedScore& verified, bool held);
    std::vector<ScoreRow> rebuilt_rows(const VerifiedScore& verified) const;
    bool write_index(const std::vector<ScoreRow>& rows) const;
    std::string index_path() const { return folder() + "/" + SCORE_INDEX_FILE; }

    DataFolder folder_;
};

#endif
