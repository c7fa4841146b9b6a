// The screens' text laid out for what it holds: every row of the end screen
// and of a message, for every combination of what they may say, whole on the
// picture, clear of its edges and of the other rows, and nothing of it lost.

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "pictures/text.h"
#include "rules/board_answer.h"
#include "rules/board_protocol.h"
#include "screens/screens.h"

namespace {

// A path as long as a deep home folder makes one.
const std::string LONG_PATH = "/home/someone/" + std::string(150, 'd') + "/discs/last_replay.rep";
// Ordinary words with spaces to split at, where LONG_PATH is one unbroken run that has to be cut
// somewhere inside.
const std::string UNREACHABLE = "The board cannot be reached: Failed to connect to 127.0.0.1 port 19099 after 0 ms: "
                                "Couldn't connect to server";

// Half-open: right and bottom are the first column and row outside the box.
struct Box {
    int left, top, right, bottom;
};

// A line at left 10 with width 30 gives right 40, so the box covers 10 to 39.
Box box_of(const PlacedLine& line)
{
    return {line.left, line.top, line.left + line.width, line.top + line.height};
}

bool overlap(const Box& a, const Box& b)
{
    // Strict comparisons let boxes touch: a row ending at bottom 40 and the next starting at top
    // 40 share nothing, since 40 < 40 is false.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Every line inside the picture's area from top down to its foot less the
// edge, none over another, and the rows read whole from the lines.
void expect_laid_out(const std::vector<std::string>& rows, const std::vector<PlacedLine>& lines, int top,
                     const std::string& what)
{
    // Wrapping drops the space it splits at, so rows and lines can be compared only with the
    // spaces taken out. The text comes by value, which leaves the caller's string as it was.
    auto without_spaces = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        return text;
    };
    std::string wanted;
    for (const std::string& row : rows)
        wanted += without_spaces(row);
    // Joined in the order the lines come, so a lost, doubled or swapped line makes the two strings
    // differ.
    std::string read;
    for (const PlacedLine& line : lines)
        read += without_spaces(line.text);
    EXPECT_EQ(read, wanted) << what << ": the lines do not read as the rows";
    // An empty row leaves no trace in the joined text. The count can tell that one was dropped, as
    // long as no other row was wrapped into more lines.
    EXPECT_GE(lines.size(), rows.size()) << what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Box box = box_of(lines[i]);
        EXPECT_GE(box.left, TEXT_SIDE) << what << ": cut at the left: " << lines[i].text;
        EXPECT_LE(box.right, SCREEN_WIDTH - TEXT_SIDE) << what << ": cut at the right: " << lines[i].text;
        EXPECT_GE(box.top, top) << what << ": too high: " << lines[i].text;
        EXPECT_LE(box.bottom, SCREEN_HEIGHT - TEXT_EDGE) << what << ": on the foot: " << lines[i].text;
        // Going only up to i compares each pair once and no line with itself.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(overlap(box_of(lines[j]), box)) << what << ": over each other: " << lines[j].text << " / "
                                                         << lines[i].text;
    }
}

TEST(ScreenLayout, EveryEndScreenHoldsItsRowsWhole)
{
    const std::string typed = END_NAME_PROMPT + std::string(NAME_MAX_CHARACTERS, 'W') + END_NAME_CURSOR;
    const std::vector<std::pair<const char*, std::vector<std::string>>> boards = {
        {"no board", {}},
        {"offered", {END_BOARD_OFFER}},
        {"naming", {typed, END_NAME_HINT}},
        {"sending", {"Sending to the board..."}},
        {"sent", {board_outcome(201, R"({"rank": 12345})")}},
        {"refused", {board_outcome(422, R"({"error": "the replay does not play back to its stored score: it )"
                                        R"(plays back to 1234 and says 99999"})"),
                     END_BOARD_OFFER}},
        {"name refused",
         {name_refusal(std::string(NAME_MAX_CHARACTERS, 'W'),
                       R"({"error": "the name stacks more than 2 marks on one character"})"),
          typed, END_NAME_HINT}},
        {"unreachable", {UNREACHABLE, END_BOARD_OFFER}},
        {"no key", {"Not sent: your player key " + LONG_PATH + "/player.key is damaged. Put back a copy of it to "
                    "keep your names on the board, or move it away for a new key (which holds none of them)",
                    END_BOARD_OFFER}},
    };
    const std::vector<std::pair<const char*, std::string>> stores = {
        {"new best", "New best!"},
        {"not best", "Best: 19900"},
        {"not stored", "Not stored: " + LONG_PATH + ": No space left on device"},
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> notices = {
        {"no notice", {}},
        {"a notice", {"Replays are not kept: " + LONG_PATH + " cannot be made: Read-only file system"}},
    };
    // 2 race cases, 9 boards, 3 stores and 2 notices make 108 screens; their labels are joined
    // into what, so a failure names its combination.
    for (const bool race : {false, true})
        for (const auto& [board_case, board] : boards)
            for (const auto& [store_case, stored] : stores)
                for (const auto& [notice_case, notice] : notices) {
                    EndScreenText text;
                    text.score = 19900;
                    text.race = race ? race_line(19900, 286) : "";
                    text.board = board;
                    text.stored = stored;
                    text.notice = notice;
                    const std::string what = std::string(race ? "race, " : "") + board_case + ", " + store_case +
                                             ", " + notice_case;
                    // The rows are stacked from END_ROWS_BOTTOM, and END_ROWS_TOP is the limit
                    // that the fullest combination must not grow past.
                    expect_laid_out(text.rows(), stack_rows(text.rows(), END_ROWS_BOTTOM), END_ROWS_TOP, what);
                }
}

TEST(ScreenLayout, TheRaceLineSaysFramesAndSeconds)
{
    // The difference becomes seconds at 50 frames each: 386 - 100 = 286 frames, and 286 / 50 =
    // 5.72 is shown as 5.7. The larger count lasted longer, and a tie has a sentence without
    // numbers.
    EXPECT_EQ(race_line(100, 386), "The ghost outlasted you by 286 frames, 5.7 s");
    EXPECT_EQ(race_line(1050, 50), "You outlasted the ghost by 1000 frames, 20.0 s");
    EXPECT_EQ(race_line(70, 70), "You and the ghost lasted just as long");
}

TEST(ScreenLayout, AMessageOfAnyLengthStaysOnTheScreen)
{
    const std::vector<std::vector<std::string>> messages = {
        {"Play a game first", "", "Press a key"},
        {"This replay file cannot be played:", LONG_PATH, "there is no such file", "", "Press a key"},
        {"This replay file cannot be played:", LONG_PATH + LONG_PATH + LONG_PATH + LONG_PATH + LONG_PATH,
         "not a replay recorded by this game: disc 3 has size 0, outside 20 to 49", "", "Press a key"},
    };
    // The second row serves as the label of a failure, so a message added here needs at least two
    // rows.
    for (const auto& message : messages)
        expect_laid_out(message, stack_rows(message, rows_bottom(message, SCREEN_HEIGHT / 2)), TEXT_EDGE,
                        message[1]);
}

TEST(ScreenLayout, WrappingSplitsAtSpacesOrWhereItMust)
{
    // Measured rather than written as a number, so the cases do not depend on the size of the
    // letters. The limit is inclusive: eight letters stay whole, while abcdefghij is cut after the
    // eighth. An empty text gives one empty line, not none, which keeps a blank row's place in a
    // message.
    const int eight = text_width("abcdefgh");
    EXPECT_EQ(wrap_text("abcd efgh ijkl", eight), (std::vector<std::string>{"abcd", "efgh", "ijkl"}));
    EXPECT_EQ(wrap_text("abcdefghij", eight), (std::vector<std::string>{"abcdefgh", "ij"}));
    EXPECT_EQ(wrap_text("abcdefgh", eight), (std::vector<std::string>{"abcdefgh"}));
    EXPECT_EQ(wrap_text("", eight), (std::vector<std::string>{""}));
}

} // namespace
