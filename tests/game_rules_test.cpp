/*
 * Runs the game's rules with no pictures or window, one tick per frame, and checks where discs and
 * pointer end up, when discs join and when a game ends. The GameFrames tests share one engine, so
 * a test writes the recording rows it depends on, starts a playback or live game with init_game,
 * and then ticks. Some tests set counters or slots by hand after that, to reach a late state
 * without playing up to it. The LiveRows test builds its own games, each from a chosen source of
 * random numbers.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <random>

#include "rules/game_rules.h"

namespace {

// The game's frames, by the rules alone.
class GameFrames : public ::testing::Test {
protected:
    // Shared by the whole suite, so recording rows and counters written by one test are still
    // there when the next begins.
    static GameRules* engine;

    static void SetUpTestSuite()
    {
        // The fixed seed makes the numbers repeat from run to run; the lambda keeps its own copy
        // of the generator, hence mutable.
        std::minstd_rand random(1);
        engine = new GameRules([random]() mutable { return static_cast<unsigned>(random()); });
    }

    static void TearDownTestSuite() { delete engine; }

    // A playback whose pointer sits at (px, py) in every frame and whose
    // first disc starts from the given row; later discs stand still far
    // from the pointer.
    void prepare_playback(const int (&row0)[CIRCLE_VALS_COUNT], int px = 300, int py = 240)
    {
        // Every row is overwritten, not just the first, because the shared recording may still
        // hold rows from an earlier test.
        for (auto& row : engine->recording.replay_circles) {
            const int idle[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 560, 20, 20, 0, 0};
            std::copy(idle, idle + CIRCLE_VALS_COUNT, row);
        }
        std::copy(row0, row0 + CIRCLE_VALS_COUNT, engine->recording.replay_circles[0]);
        for (auto& entry : engine->recording.replay_player) {
            entry[0] = px;
            entry[1] = py;
        }
        // Comes after the rows are written, since the first disc is built from row 0 when the game
        // starts.
        engine->init_game(true);
    }

    // Ticks exactly n times without asking game_running, so a caller must keep the pointer clear
    // of the discs if the game is to last.
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            engine->tick({});
    }

    // The recording played back to its end; the playback's score.
    int play_back()
    {
        // Starting again lets changes made to the recording after prepare_playback count, row 0
        // included.
        engine->init_game(true);
        while (engine->game_running())
            engine->tick({});
        return engine->score;
    }
};

GameRules* GameFrames::engine = nullptr;

TEST_F(GameFrames, HitInTheFirstFrameEndsWithScoreOne)
{
    // Disc and pointer share the corner (100, 100). The frame that hits still counts, hence a
    // score of 1, and later entries are never reached.
    int row[CIRCLE_VALS_COUNT] = {AI_CHASER, 100, 100, 20, 0, 0};
    for (int v = 0; v < CIRCLE_VALS_COUNT; ++v)
        engine->recording.replay_circles[0][v] = row[v];
    engine->recording.replay_player[0][0] = 100;
    engine->recording.replay_player[0][1] = 100;
    EXPECT_EQ(play_back(), 1);
}

TEST_F(GameFrames, HitsOfOneFrameAddUp)
{
    prepare_playback({AI_STRAIGHT, 300, 240, 20, 0, 0});
    // Both discs cover the pointer at (300, 240). gameOver counts hits, so it becomes 2, while the
    // score rises by one for the single frame.
    engine->theCircles.place(1, Circle(AI_STRAIGHT, 305, 245, 20, 0, 0));
    engine->NUM_CIRCLES = 2;
    engine->tick({});
    EXPECT_EQ(engine->gameOver, 2);
    EXPECT_FALSE(engine->game_running());
    EXPECT_EQ(engine->score, 1);
}

TEST_F(GameFrames, DiscsBounceOnlyPastTheEdges)
{
    // An edge is passed only when a side goes beyond it: from SCREEN_WIDTH - 30 the right side
    // lands on SCREEN_WIDTH and stays, from SCREEN_WIDTH - 29 it would land one past. The bounce
    // takes the move back in the same tick, so the disc is found where it started.
    struct {
        int x, y, xvel, yvel;
        int left_after, top_after;
        const char* why;
    } cases[] = {
        // A disc 20 wide moving 10 a frame.
        {SCREEN_WIDTH - 30, 100, 10, 0, SCREEN_WIDTH - 20, 100, "right side exactly on the edge stays"},
        {SCREEN_WIDTH - 29, 100, 10, 0, SCREEN_WIDTH - 29, 100, "one pixel further bounces back"},
        {100, SCREEN_HEIGHT - 30, 0, 10, 100, SCREEN_HEIGHT - 20, "bottom exactly on the edge stays"},
        {100, SCREEN_HEIGHT - 29, 0, 10, 100, SCREEN_HEIGHT - 29, "one pixel further bounces back"},
        {10, 100, -10, 0, 0, 100, "left exactly 0 stays"},
        {9, 100, -10, 0, 9, 100, "one pixel further bounces back"},
        {100, 10, 0, -10, 100, 0, "top exactly 0 stays"},
        {100, 9, 0, -10, 100, 9, "one pixel further bounces back"},
    };
    for (const auto& c : cases) {
        prepare_playback({AI_STRAIGHT, c.x, c.y, 20, c.xvel, c.yvel});
        engine->tick({});
        EXPECT_EQ(engine->theCircles.disc(0).getLeft(), c.left_after) << c.why;
        EXPECT_EQ(engine->theCircles.disc(0).getTop(), c.top_after) << c.why;
    }
}

TEST_F(GameFrames, ADiscJoinsAtTheEndOfEvery200thFrame)
{
    prepare_playback({AI_STRAIGHT, 500, 50, 20, 0, 0}, 100, 400);
    int row1[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 30, 30, 20, 1, 1};
    // Row 1 can be written after the game has started, because a row is read only when its disc
    // joins.
    for (int v = 0; v < CIRCLE_VALS_COUNT; ++v)
        engine->recording.replay_circles[1][v] = row1[v];
    frames(199);
    EXPECT_EQ(engine->NUM_CIRCLES, 1);
    frames(1); // the frame whose index is 199
    ASSERT_EQ(engine->NUM_CIRCLES, 2);
    // A disc does not move in the frame it joins: it stands at its row's 30 and reaches 31 one
    // tick later.
    EXPECT_EQ(engine->theCircles.disc(1).getLeft(), 30);
    frames(1);
    EXPECT_EQ(engine->theCircles.disc(1).getLeft(), 31);
}

TEST_F(GameFrames, AHundredDiscsStayAHundred)
{
    prepare_playback({AI_STRAIGHT, 500, 50, 20, 0, 0}, 100, 400);
    for (int slot = 1; slot < MAX_CIRCLES - 1; ++slot)
        engine->theCircles.place(slot, Circle(AI_STRAIGHT, 400, 50, 20, 0, 0));
    int row99[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 450, 60, 20, 0, 0};
    for (int v = 0; v < CIRCLE_VALS_COUNT; ++v)
        engine->recording.replay_circles[MAX_CIRCLES - 1][v] = row99[v];
    engine->NUM_CIRCLES = MAX_CIRCLES - 1;
    // Puts the game in the last frame of a level, so a single tick brings the next disc in.
    engine->levelCounter = LEVEL_FRAMES - 1;
    frames(1);
    EXPECT_EQ(engine->NUM_CIRCLES, MAX_CIRCLES);
    Circle moved = engine->theCircles.disc(MAX_CIRCLES - 1);
    moved.update();
    engine->theCircles.place(MAX_CIRCLES - 1, moved);
    // Another level ends with all slots taken, and the count must not go past MAX_CIRCLES.
    engine->levelCounter = LEVEL_FRAMES - 1;
    frames(1);
    EXPECT_EQ(engine->NUM_CIRCLES, MAX_CIRCLES);
    EXPECT_EQ(engine->theCircles.disc(MAX_CIRCLES - 1).getLeft(), 450) << "slot 99 rebuilt from its row";
}

TEST_F(GameFrames, LivePointerIsClampedAndRecordedOncePerFrame)
{
    engine->init_game(false);
    EXPECT_EQ(engine->recording.replay_circles[0][AI_TYPE], AI_CHASER);
    // The moves build on each other. Overshoot is dropped at the edge: after the move of 5000, a
    // move of -20 gives POINTER_MAX_X - 20 at once.
    struct {
        int dx, dy, x, y;
    } moves[] = {{-5000, -5000, 0, 0},
                 {5000, 5000, POINTER_MAX_X, POINTER_MAX_Y},
                 {-20, -30, POINTER_MAX_X - 20, POINTER_MAX_Y - 30},
                 {50, -500, POINTER_MAX_X, 0}};
    int frame = 0;
    for (const auto& m : moves) {
        engine->tick({m.dx, m.dy});
        EXPECT_EQ(engine->current_x, m.x);
        EXPECT_EQ(engine->current_y, m.y);
        EXPECT_EQ(engine->recording.replay_player[frame][0], m.x);
        EXPECT_EQ(engine->recording.replay_player[frame][1], m.y);
        ++frame;
    }
}

TEST_F(GameFrames, PlaybackEndsWhereTheRecordingEnds)
{
    // The discs stand still away from the pointer, so only the recording's length can end this
    // run.
    prepare_playback({AI_STRAIGHT, 500, 50, 20, 0, 0}, 100, 400);
    EXPECT_EQ(play_back(), RECORDED_FRAMES);
}

// What discs-replay info says of a game's discs is what the game had in
// play when it ended.
TEST_F(GameFrames, DiscsForAScoreAreThoseInPlayWhenTheGameEnds)
{
    const int still_disc[CIRCLE_VALS_COUNT] = {AI_STRAIGHT, 500, 50, 20, 0, 0};
    // The scores lie on both sides of a level's end, where the number of discs changes.
    for (int score : {1, LEVEL_FRAMES - 1, LEVEL_FRAMES, LEVEL_FRAMES + 1, 450, RECORDED_FRAMES}) {
        prepare_playback(still_disc, 100, 400);
        if (score < RECORDED_FRAMES) {
            // Frame number score reads entry score - 1, so putting the pointer on the still disc
            // there ends the game with that score.
            engine->recording.replay_player[score - 1][ENTRY_X] = still_disc[CIR_X];
            engine->recording.replay_player[score - 1][ENTRY_Y] = still_disc[CIR_Y];
        }
        EXPECT_EQ(play_back(), score);
        EXPECT_EQ(engine->NUM_CIRCLES, discs_for_score(score)) << "score " << score;
    }
}

TEST_F(GameFrames, LiveGameGoesOnPastTheRecording)
{
    engine->init_game(false);
    engine->score = RECORDED_FRAMES;
    // A clamped pointer is never negative, so -7 would show if the tick wrote over the last entry.
    engine->recording.replay_player[RECORDED_FRAMES - 1][0] = -7;
    EXPECT_TRUE(engine->game_running());
    engine->tick({});
    EXPECT_EQ(engine->score, RECORDED_FRAMES + 1);
    EXPECT_EQ(engine->recording.replay_player[RECORDED_FRAMES - 1][0], -7);
}

// The game cannot go on with a disc of unknown kind: the run ends in the
// frame that would first show it, before the frame counts, whichever row it
// is in.
TEST_F(GameFrames, ADiscOfUnknownKindEndsTheRunInTheFrameItJoins)
{
    struct {
        int row;
        // Row 3 joins at the end of frame 3 * LEVEL_FRAMES and is first moved in the next one,
        // which does not count.
        int score;
    } cases[] = {{0, 0}, {1, LEVEL_FRAMES}, {3, 3 * LEVEL_FRAMES}};
    for (const auto& c : cases) {
        prepare_playback({AI_STRAIGHT, 500, 50, 20, 0, 0}, 100, 400);
        engine->recording.replay_circles[c.row][AI_TYPE] = 2;
        EXPECT_EQ(play_back(), c.score) << "row " << c.row;
        // Tells this ending apart from a hit, which the score alone would not.
        EXPECT_TRUE(engine->awry) << "row " << c.row;
    }
}

} // namespace

namespace {

// Both ends belong to the range.
bool within(int value, ValueRange range)
{
    return value >= range.low && value <= range.high;
}

// A live game's rows come from the random numbers it is handed, inside the
// ranges a check of a file's rows can count on, at their low ends when the
// numbers are all 0.
TEST(LiveRows, NewRowsAreDrawnInsideTheirRanges)
{
    struct {
        const char* what;
        RandomNumber random;
        bool at_low_ends;
    } cases[] = {
        {"numbers that are all 0", [] { return 0u; }, true},
        {"the largest numbers", [] { return ~0u; }, false},
        {"numbers from a seeded generator", [random = std::minstd_rand(7)]() mutable { return unsigned(random()); },
         false},
    };
    for (auto& c : cases) {
        GameRules game(c.random);
        game.init_game(false);
        for (int row = 1; row < MAX_CIRCLES; ++row) {
            // Row 0 is drawn by init_game; each forced level end draws one more, so the loop fills
            // the remaining rows in MAX_CIRCLES - 1 ticks.
            game.levelCounter = LEVEL_FRAMES - 1;
            game.tick({});
        }
        for (int row = 0; row < MAX_CIRCLES; ++row) {
            const int* values = game.recording.replay_circles[row];
            EXPECT_EQ(values[AI_TYPE], row == 0 ? AI_CHASER : AI_STRAIGHT) << c.what;
            // Listed in the order of a row's values from CIR_X to CIR_Y_VEL, because the loop
            // below pairs them by v - CIR_X.
            const ValueRange ranges[] = {NEW_ROW_RANGES.x, NEW_ROW_RANGES.y, NEW_ROW_RANGES.size,
                                         NEW_ROW_RANGES.x_vel, NEW_ROW_RANGES.y_vel};
            for (int v = CIR_X; v <= CIR_Y_VEL; ++v) {
                EXPECT_TRUE(within(values[v], ranges[v - CIR_X])) << c.what << " row " << row << " value " << v;
                if (c.at_low_ends) {
                    EXPECT_EQ(values[v], ranges[v - CIR_X].low) << c.what;
                }
            }
        }
    }
}

} // namespace
