/*
 * Checks how a replay file becomes a race: race_of() reads the bytes and fills in a ReplayCheck,
 * the ghost then gives its pointer position frame by frame, and a live Engine starts from the
 * ghost's recorded disc rows.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "dodging_game.h"
#include "rules/engine.h"
#include "rules/race.h"

namespace {

TEST(Race, TheLiveGameStartsFromTheRecordedRowsAndTheGhostGoesWhenItsGameEnded)
{
    const std::vector<unsigned char> bytes = caught_game(50);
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

    // A source of nothing but zeros makes the engine draw the lowest x, so the last check can
    // expect an exact value.
    auto live = std::make_unique<Engine>([] { return 0u; });
    live->play_race(race.ghost->replay_circles, race.rows());
    EXPECT_TRUE(std::equal(race.ghost->replay_circles[0], race.ghost->replay_circles[0] + CIRCLE_VALS_COUNT,
                           live->getRecording().replay_circles[0]))
        << "the live game records the row it raced on";
    live->play_game();
    EXPECT_EQ(live->getRecording().replay_circles[0][CIR_X], NEW_ROW_RANGES.x.low) << "a game of its own draws again";
}

TEST(Race, AFileThatIsNoRecordingIsNoRace)
{
    // Five stray bytes and no bytes at all must both leave the race off and the check refused;
    // each gets a fresh ReplayCheck so that no verdict carries over.
    for (const std::vector<unsigned char>& bytes :
         {std::vector<unsigned char>{'h', 'e', 'l', 'l', 'o'}, std::vector<unsigned char>{}}) {
        ReplayCheck check;
        EXPECT_FALSE(race_of(bytes, check).on());
        EXPECT_TRUE(check.refused());
    }
}

} // namespace
