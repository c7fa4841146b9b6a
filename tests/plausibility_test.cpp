#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "rules/replay_plausibility.h"

namespace {

// A game of the given score whose discs all start at the given ranges' ends
// (low or high), a chaser first; the rows past those in play are zeros, as a
// live game leaves them.
std::unique_ptr<Recording> game_at_ends(int score, bool high)
{
    auto recording = std::make_unique<Recording>();
    const DiscRowRanges& r = NEW_ROW_RANGES;
    auto end = [high](ValueRange range) { return high ? range.high : range.low; };
    for (int slot = 0; slot < discs_for_score(score); ++slot) {
        int* row = recording->replay_circles[slot];
        row[AI_TYPE] = slot == 0 ? 1 : 0;
        row[CIR_X] = end(r.x);
        row[CIR_Y] = end(r.y);
        row[CIR_SIZE] = end(r.size);
        row[CIR_X_VEL] = end(r.x_vel);
        row[CIR_Y_VEL] = end(r.y_vel);
    }
    return recording;
}

TEST(Plausibility, GamesAsTheGameDrawsThemPass)
{
    for (int score : {1, 199, 200, 5000, RECORDED_FRAMES + 100})
        for (bool high : {false, true})
            EXPECT_EQ(implausibility(encode_replay(score, *game_at_ends(score, high))), "") << score << " " << high;
}

TEST(Plausibility, SaysWhatNoGameOfItsOwnHolds)
{
    struct Case {
        int slot;
        int column;
        int value;
        const char* reason;
    };
    const Case cases[] = {
        {1, AI_TYPE, 1, "disc 2 is of kind 1, where the game puts 0"},
        {2, CIR_SIZE, 19, "disc 3 has size 19, outside 20 to 49"},
        {2, CIR_SIZE, 50, "disc 3 has size 50, outside 20 to 49"},
        {3, CIR_X, 9, "disc 4 starts at (9, 10), outside 10 to 59"},
        {3, CIR_Y, 60, "disc 4 starts at (10, 60), outside 10 to 59"},
        {4, CIR_X_VEL, 10, "disc 5 has speed (10, -10), outside -10 to 9"},
        {4, CIR_Y_VEL, -11, "disc 5 has speed (-10, -11), outside -10 to 9"},
    };
    const int score = 4 * LEVEL_FRAMES + 1; // five discs in play
    for (const Case& c : cases) {
        auto recording = game_at_ends(score, false);
        recording->replay_circles[c.slot][c.column] = c.value;
        EXPECT_EQ(implausibility(encode_replay(score, *recording)), std::string(NOT_RECORDED_HERE) + ": " + c.reason);
        // The same disc out of play says nothing: a game that ended before
        // it came never drew it.
        EXPECT_EQ(implausibility(encode_replay(c.slot * LEVEL_FRAMES - 1, *recording)), "") << c.reason;
    }
}

// The field the rules clamp the pointer to, its corners and one past them,
// in the played frames; the entries never played say nothing.
TEST(Plausibility, APlayedPointerEntryOffTheFieldIsNoGameOfItsOwn)
{
    struct Case {
        int frame;
        int x;
        int y;
        const char* reason; // empty: a place the game records
    };
    const int score = 300;
    const Case cases[] = {
        {0, 0, 0, ""},
        {0, POINTER_MAX_X, POINTER_MAX_Y, ""},
        {0, -1, 10, "the pointer is off the field in frame 0"},
        {150, POINTER_MAX_X + 1, 10, "the pointer is off the field in frame 150"},
        {score - 1, 10, POINTER_MAX_Y + 1, "the pointer is off the field in frame 299"},
        {score - 1, -1000, -1000, "the pointer is off the field in frame 299"},
        {score, -1000, -1000, ""},
        {score + REPLAY_TRAILING_ENTRIES - 1, 5000, 0, ""},
    };
    for (const Case& c : cases) {
        auto recording = game_at_ends(score, false);
        recording->replay_player[c.frame][ENTRY_X] = c.x;
        recording->replay_player[c.frame][ENTRY_Y] = c.y;
        const std::string said = implausibility(encode_replay(score, *recording));
        EXPECT_EQ(said, *c.reason ? std::string(NOT_RECORDED_HERE) + ": " + c.reason : "") << c.frame;
    }
}

TEST(Plausibility, AFileWithoutItsWholeTableOfDiscsIsNone)
{
    auto bytes = encode_replay(50, *game_at_ends(50, false));
    const std::string none = std::string(NOT_RECORDED_HERE) + ": it holds no whole table of discs";
    for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{REPLAY_ENTRIES_OFFSET - 1}})
        EXPECT_EQ(implausibility({bytes.begin(), bytes.begin() + static_cast<long>(size)}), none) << size;
    const std::vector<unsigned char> table_only(bytes.begin(), bytes.begin() + REPLAY_ENTRIES_OFFSET);
    EXPECT_EQ(implausibility(table_only), std::string(NOT_RECORDED_HERE) + ": it holds no pointer position");
    EXPECT_EQ(implausibility({bytes.begin(), bytes.begin() + REPLAY_ENTRIES_OFFSET + REPLAY_ENTRY_BYTES}), "")
        << "positions may be short";
}

// A file that holds no game could be raced for ever: nothing in it can come
// into play and catch the player. Said first, whatever else the file holds.
TEST(Plausibility, AFileThatHoldsNoGameSaysSo)
{
    auto chaser_first = game_at_ends(50, false);
    auto straight_first = game_at_ends(50, false);
    straight_first->replay_circles[0][AI_TYPE] = AI_STRAIGHT;
    auto unknown_first = game_at_ends(50, false);
    unknown_first->replay_circles[0][AI_TYPE] = 7;
    const std::string text = std::string(4000, 'x');
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"zeros", std::vector<unsigned char>(4096, 0), "its score is 0"},
        {"a negative score", encode_replay(-3, *chaser_first), "its score is -3"},
        {"a straight disc first", encode_replay(50, *straight_first),
         "disc 1 is of kind 0, not a chaser"},
        {"a disc of unknown kind first", encode_replay(50, *unknown_first),
         "disc 1 is of kind 7, not a chaser"},
        {"a text", {text.begin(), text.end()}, "disc 1 is of kind 2021161080, not a chaser"},
    };
    for (const Case& c : cases) {
        const std::string said = std::string(NOT_RECORDED_HERE) + ": " + c.reason;
        EXPECT_EQ(held_no_game(c.bytes), said) << c.name;
        EXPECT_EQ(implausibility(c.bytes), said) << c.name;
    }
    EXPECT_EQ(held_no_game(encode_replay(50, *chaser_first)), "");
}

} // namespace
