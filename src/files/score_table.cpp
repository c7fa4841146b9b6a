/*
 * Keeps the best games as replay files beside an index that names them. Reading trusts the index
 * only after its files have been played back, and otherwise rebuilds the table from the folder;
 * playback verdicts are kept in verdicts_, so unchanged files are not played again. Changes need
 * the store lock and follow one order: a new replay is written before the index that names it, and
 * old replays are removed after the index that drops them. A store stopped halfway thus leaves at
 * most unlisted files, which the next enter() sorts out.
 */
#include "files/score_table.h"

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "system/safe_file.h"

namespace {

constexpr const char* INDEX_HEADING =
    "# Discs: the best games, best first: score, date (seconds since 1970, UTC), replay file";
constexpr char COMMENT = '#';
constexpr const char* GAME_FILE_PREFIX = "game-";
constexpr const char* GAME_FILE_SUFFIX = ".rep";
constexpr const char* DIGITS = "0123456789";
// Far more than ten rows ever take; a larger index is not one.
constexpr std::size_t MAX_INDEX_BYTES = 4096;
// Like the data folder itself, the player's alone.
constexpr mode_t SCORES_FOLDER_MODE = 0700;
// More games than anyone stores in one second.
constexpr int MAX_NTH_OF_A_SECOND = 1000;

// An index reads as one when it begins with the heading: rows that do not
// read are the game's to mend, another file in its place is not.
bool reads_as_index(const std::vector<unsigned char>& bytes)
{
    const std::string heading = std::string(INDEX_HEADING) + "\n";
    return bytes.size() >= heading.size() && std::equal(heading.begin(), heading.end(), bytes.begin());
}

const FileKind INDEX_KIND{"the index of the scores", MAX_INDEX_BYTES, reads_as_index};

bool all_digits(const std::string& text)
{
    // Eighteen digits at most, since 999999999999999999 still fits 64 bits and std::stoll would
    // throw on a number that does not.
    return !text.empty() && text.size() <= 18 && text.find_first_not_of(DIGITS) == std::string::npos;
}

bool ends_with(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool exists(const std::string& path)
{
    // lstat() looks at the name itself, so a link that leads nowhere still counts as there and its
    // name is not taken for a new game.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool read_text_file(const std::string& path, std::string& text)
{
    std::vector<unsigned char> bytes;
    // One byte more than allowed is asked for, to tell an index of exactly 4096 bytes from a
    // longer one cut off there.
    if (!read_plain_file(path.c_str(), MAX_INDEX_BYTES + 1, bytes) || bytes.size() > MAX_INDEX_BYTES)
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

} // namespace

std::string format_score_index(const std::vector<ScoreRow>& rows)
{
    std::string text = std::string(INDEX_HEADING) + "\n";
    for (const ScoreRow& row : rows)
        text += std::to_string(row.score) + " " + std::to_string(row.date) + " " + row.file + "\n";
    return text;
}

bool parse_score_index(const std::string& text, std::vector<ScoreRow>& rows, std::string& error)
{
    // Rows gather here first, so a text that fails leaves the caller's rows as they were.
    std::vector<ScoreRow> parsed;
    std::istringstream lines(text);
    std::string line;
    // A file cut short to nothing, or another file in its place, is no index.
    if (!std::getline(lines, line) || line != INDEX_HEADING) {
        error = "line 1 is not the index's heading";
        return false;
    }
    for (int number = 2; std::getline(lines, line); ++number) {
        if (line.empty() || line[0] == COMMENT)
            continue;
        std::istringstream fields(line);
        ScoreRow row;
        std::string rest;
        std::int64_t named_date = 0;
        // A fourth field or an eleventh row fails the whole index. The name must have a game
        // file's form, which has no slash, so a row cannot lead out of the scores folder.
        if (!(fields >> row.score >> row.date >> row.file) || (fields >> rest) || row.score < 0 ||
            !score_file_date(row.file, named_date) || parsed.size() == SCORE_TABLE_ROWS) {
            error = "line " + std::to_string(number) + " is not a row of the table";
            return false;
        }
        parsed.push_back(row);
    }
    rows = parsed;
    return true;
}

std::string score_file_name(std::int64_t date, int nth)
{
    return GAME_FILE_PREFIX + std::to_string(date) + "-" + std::to_string(nth) + GAME_FILE_SUFFIX;
}

// For "game-1766300462-0.rep" the middle is "1766300462-0", and the digits before its dash are the
// date. A second dash fails the digit test. The date is left alone when the name does not fit.
bool score_file_date(const std::string& name, std::int64_t& date)
{
    const std::string prefix = GAME_FILE_PREFIX;
    if (name.rfind(prefix, 0) != 0 || !ends_with(name, GAME_FILE_SUFFIX))
        return false;
    // The lengths cannot go below zero: the prefix ends in a dash and the suffix starts with a
    // dot, so the two never overlap in a name.
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - std::string(GAME_FILE_SUFFIX).size());
    const std::size_t dash = middle.find('-');
    if (dash == std::string::npos || !all_digits(middle.substr(0, dash)) || !all_digits(middle.substr(dash + 1)))
        return false;
    date = std::stoll(middle.substr(0, dash));
    return true;
}

void rank_rows(std::vector<ScoreRow>& rows)
{
    // Stable, so rows equal in both score and date keep the order they came in. Of two games with
    // 66, the one dated 100 goes before the one dated 200.
    std::stable_sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) {
        return a.score != b.score ? a.score > b.score : a.date < b.date;
    });
    if (rows.size() > SCORE_TABLE_ROWS)
        rows.resize(SCORE_TABLE_ROWS);
}

ScoreTable::ScoreTable(DataFolder folder) : folder_(std::move(folder)) {}

std::vector<ScoreRow> ScoreTable::rows(const VerifiedScore& verified)
{
    if (!folder_.usable())
        return {};
    // Lives until the return, so a rebuilt index is written under it. When it cannot be had, the
    // rows are still returned, only not written down.
    StoreLock lock(folder_);
    return locked_rows(verified, lock.try_take());
}

// The index when it reads and every file it names plays back to the score
// it lists, in the order of those scores; else the table rebuilt, and
// written down when the lock is held. An index is replaced whole, so it
// reads as one or the other even while a store is under way.
std::vector<ScoreRow> ScoreTable::locked_rows(const VerifiedScore& verified, bool held)
{
    std::string text;
    std::string error;
    std::vector<ScoreRow> rows;
    // Cheapest test first: no replay is played until the text has parsed.
    if (read_text_file(index_path(), text) && parse_score_index(text, rows, error) &&
        rows_play_back(rows, verified)) {
        // Ranking a copy and comparing shows rows out of order, equal scores with their dates
        // swapped included.
        std::vector<ScoreRow> ranked = rows;
        rank_rows(ranked);
        if (ranked == rows)
            return rows;
    }
    // Nothing has been stored yet, so the table is empty and no index is made.
    if (!exists(index_path()) && !exists(folder()))
        return {};
    rows = rebuilt_rows(verified);
    if (held)
        write_index(rows);
    return rows;
}

bool ScoreTable::plays_back(const ScoreRow& row, const VerifiedScore& verified, int& score) const
{
    const std::string file = path(row);
    // Taken before the playback: a file changed meanwhile no longer matches the kept identity and
    // is checked again at the next look.
    const FileIdentity now = file_identity(file.c_str());
    // Found by path alone, whichever function is passed as verified, so a verdict one function
    // gave also answers for another while the file stays the same.
    auto known = verdicts_.find(file);
    if (known == verdicts_.end() || known->second.identity != now) {
        Verdict verdict;
        verdict.identity = now;
        verdict.verified = verified(file, verdict.score);
        known = verdicts_.insert_or_assign(file, verdict).first;
    }
    score = known->second.score;
    return known->second.verified;
}

bool ScoreTable::rows_play_back(const std::vector<ScoreRow>& rows, const VerifiedScore& verified) const
{
    return std::all_of(rows.begin(), rows.end(), [&](const ScoreRow& row) {
        int score = 0;
        // A missing file is not played at all, and a file that plays back to 66 does not support a
        // row that says 70.
        return exists(path(row)) && plays_back(row, verified, score) && score == row.score;
    });
}

std::vector<ScoreRow> ScoreTable::verified_files(const std::vector<ScoreRow>& leaving_out,
                                                 const VerifiedScore& verified) const
{
    std::vector<ScoreRow> rows;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
        ScoreRow row;
        row.file = entry.path().filename().string();
        const bool listed = std::any_of(leaving_out.begin(), leaving_out.end(),
                                        [&](const ScoreRow& other) { return other.file == row.file; });
        // The name test fills in the date and the playback the score; playback comes last as the
        // costly step.
        if (!listed && score_file_date(row.file, row.date) && entry.is_regular_file(error) &&
            plays_back(row, verified, row.score))
            rows.push_back(row);
    }
    // The same order whatever order the folder lists its files in.
    std::sort(rows.begin(), rows.end(), [](const ScoreRow& a, const ScoreRow& b) { return a.file < b.file; });
    return rows;
}

std::vector<ScoreRow> ScoreTable::rebuilt_rows(const VerifiedScore& verified) const
{
    std::vector<ScoreRow> rows = verified_files({}, verified);
    rank_rows(rows);
    return rows;
}

bool ScoreTable::write_index(const std::vector<ScoreRow>& rows) const
{
    const std::string text = format_score_index(rows);
    return store_own_file(index_path(), std::vector<unsigned char>(text.begin(), text.end()), INDEX_KIND);
}

bool ScoreTable::enter(int score, const Recording& recording, std::int64_t date, const VerifiedScore& verified,
                       int& place)
{
    // Set first, so every early return reports no place.
    place = NOT_ENTERED;
    if (mkdir(folder().c_str(), SCORES_FOLDER_MODE) != 0 && errno != EEXIST)
        return false;
    const std::vector<ScoreRow> listed = locked_rows(verified, true);
    // A game file the index does not list (a store killed between the two)
    // is taken in when it makes the table, and removed when it does not.
    std::vector<ScoreRow> rows = listed;
    for (const ScoreRow& unlisted : verified_files(listed, verified))
        rows.push_back(unlisted);
    // rows keeps every game with a file, while ranked is cut to ten; the difference is what gets
    // removed at the end.
    std::vector<ScoreRow> ranked = rows;
    rank_rows(ranked);
    // A full table takes only a higher score: with 40 in the last row, 40 stays out and 41 enters.
    // The last row is looked at only when there are ten, so ranked is not empty then.
    const bool enters = ranked.size() < SCORE_TABLE_ROWS || score > ranked.back().score;
    ScoreRow row{score, date, ""};
    // Takes the first free number, so two games stored in the same second end in -0 and -1.
    for (int nth = 0; enters && nth < MAX_NTH_OF_A_SECOND && row.file.empty(); ++nth)
        if (!exists(folder() + "/" + score_file_name(date, nth)))
            row.file = score_file_name(date, nth);
    if (enters && row.file.empty()) {
        // No system call failed here, so errno is set by hand for the caller's message.
        errno = EEXIST;
        return false;
    }
    if (enters && !store_replay_file(path(row).c_str(), score, recording))
        return false;
    if (enters) {
        ranked.push_back(row);
        rank_rows(ranked);
    }
    // Skipped when the table is as listed. If the write fails, the new replay is removed again, or
    // a later store would take in a game reported as not stored; errno is kept across that
    // unlink().
    if (ranked != listed && !write_index(ranked)) {
        const int why = errno;
        if (enters)
            unlink(path(row).c_str());
        errno = why;
        return false;
    }
    // Only after the index is written, so the index on disk does not name a file removed here.
    for (const ScoreRow& old : rows)
        if (std::find(ranked.begin(), ranked.end(), old) == ranked.end())
            unlink(path(old).c_str());
    // Counted after ranking: 70 entered among 90, 66 and 50 gets place 1.
    if (enters)
        place = static_cast<int>(std::find(ranked.begin(), ranked.end(), row) - ranked.begin());
    return true;
}

std::string ScoreTable::remove(const ScoreRow& row, const VerifiedScore& verified)
{
    if (!folder_.usable())
        return folder_.problem;
    StoreLock lock(folder_);
    if (!lock.try_take())
        return lock.problem().empty() ? "another game is storing. Try again." : STORE_LOCK_FILE + (": " + lock.problem());
    // Read again under the lock, since the table may have changed since the caller got its row;
    // score, date and file must all still match.
    std::vector<ScoreRow> rows = locked_rows(verified, true);
    auto found = std::find(rows.begin(), rows.end(), row);
    if (found == rows.end())
        return "its game is no longer in the table";
    rows.erase(found);
    // The index goes first: were the replay removed before a failed write, the old index would
    // name a missing file and force a rebuild.
    if (!write_index(rows))
        return std::string(SCORE_INDEX_FILE) + ": " + std::strerror(errno);
    unlink(path(row).c_str());
    return "";
}
