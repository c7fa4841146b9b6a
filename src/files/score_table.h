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
// is not there or does not play back to the score listed, rows out of the
// order of their scores), the table is rebuilt from the folder's game files
// that play back to their stored scores; the date of each is in its name.
// A store takes in the game files the index does not list, or removes them
// when they do not make the table. Files of other names are never touched.

#include <cstdint>
#include <functional>
#include <map>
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
    // lock; why it did not (another game holds the lock, the row is no
    // longer in the table, the index cannot be written), empty when it did.
    std::string remove(const ScoreRow& row, const VerifiedScore& verified);

private:
    // What a game file played back to, kept until the file changes.
    struct Verdict {
        FileIdentity identity;
        bool verified = false;
        int score = 0;
    };

    std::vector<ScoreRow> locked_rows(const VerifiedScore& verified, bool held);
    // Whether the row's file plays back to its stored score, and that score,
    // checked once per change of the file.
    bool plays_back(const ScoreRow& row, const VerifiedScore& verified, int& score) const;
    bool rows_play_back(const std::vector<ScoreRow>& rows, const VerifiedScore& verified) const;
    // The folder's game files that play back to their scores, but those
    // named in leaving_out, in the order of their names.
    std::vector<ScoreRow> verified_files(const std::vector<ScoreRow>& leaving_out, const VerifiedScore& verified) const;
    std::vector<ScoreRow> rebuilt_rows(const VerifiedScore& verified) const;
    bool write_index(const std::vector<ScoreRow>& rows) const;
    std::string index_path() const { return folder() + "/" + SCORE_INDEX_FILE; }

    DataFolder folder_;
    mutable std::map<std::string, Verdict> verdicts_;
};

#endif
