#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "rules/game_rules.h"
#include "rules/race.h"

namespace {

// A recorded game of the given score on rows a live game deals: the pointer
// waits in a corner no disc reaches until its last frames.
std::vector<unsigned char> recorded_game(int score)
{
    auto rules = std::make_unique<GameRules>([state = 7u]() mutable { return state = state * 1103515245u + 12345u; });
    rules->init_game(false);
    for (int frame = 0; frame < score; ++frame)
        rules->tick({});
    for (auto& entry : rules->recording.replay_player) {
        entry[ENTRY_X] = -1000;
        entry[ENTRY_Y] = -1000;
    }
    return encode_replay(score, rules->recording);
}

TEST(Race, TheLiveGameStartsFromTheRecordedRowsAndTheGhostGoesWhenItsGameEnded)
{
    const std::vector<unsigned char> bytes = recorded_game(50);
    ReplayCheck check;
    const Race race = race_of(bytes, check);
    ASSERT_TRUE(race.on()) << check.problem();
    EXPECT_EQ(race.ghost_frames, check.frames);
    EXPECT_EQ(race.rows(), discs_for_score(check.frames));
    int x = 0;
    int y = 0;
    EXPECT_TRUE(race.ghost_at(race.ghost_frames - 1, x, y));
    EXPECT_EQ(x, race.ghost->replay_player[race.ghost_frames - 1][ENTRY_X]);
    EXPECT_FALSE(race.ghost_at(race.ghost_frames, x, y)) << "gone once its game ended";
    EXPECT_FALSE(race.ghost_at(-1, x, y));

    auto live = std::make_unique<GameRules>([] { return 0u; });
    live->race_rows(race.ghost->replay_circles, race.rows());
    live->init_game(false);
    EXPECT_TRUE(std::equal(race.ghost->replay_circles[0], race.ghost->replay_circles[0] + CIRCLE_VALS_COUNT,
                           live->recording.replay_circles[0]))
        << "the live game records the row it raced on";
    live->race_rows(nullptr, 0);
    live->init_game(false);
    EXPECT_EQ(live->recording.replay_circles[0][CIR_X], NEW_ROW_RANGES.x.low) << "a game of its own draws again";
}

TEST(Race, AFileThatIsNoRecordingIsNoRace)
{
    for (const std::vector<unsigned char>& bytes :
         {std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}, std::vector<unsigned char>{}}) {
        ReplayCheck check;
        EXPECT_FALSE(race_of(bytes, check).on());
        EXPECT_TRUE(check.refused());
    }
}

} // namespace
