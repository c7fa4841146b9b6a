#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <random>

#include "rules/engine.h"

namespace {

using Row = int[CIRCLE_VALS_COUNT];

// A disc that stands still far from where the tests put the pointer.
constexpr Row IDLE_ROW = {AI_STRAIGHT, 560, 20, 20, 0, 0};
constexpr int FAR_X = 100;
constexpr int FAR_Y = 400;

void set_row(Recording& recording, int slot, const Row& row)
{
    std::copy(row, row + CIRCLE_VALS_COUNT, recording.replay_circles[slot]);
}

// The game's frames, by the rules alone: each test plays a recording of its
// own on an engine of its own, as the game plays a file.
class GameFrames : public ::testing::Test {
protected:
    std::unique_ptr<Recording> recording = std::make_unique<Recording>();
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();

    // A recording whose pointer sits at (px, py) in every frame and whose
    // first disc starts from the given row; later discs stand still far
    // from the pointer.
    void record(const Row& row0, int px = 300, int py = 240)
    {
        for (int slot = 0; slot < MAX_CIRCLES; ++slot)
            set_row(*recording, slot, slot == 0 ? row0 : IDLE_ROW);
        for (auto& entry : recording->replay_player) {
            entry[ENTRY_X] = px;
            entry[ENTRY_Y] = py;
        }
    }

    // The recording's playback begun.
    void begin_playback()
    {
        engine->load_recording(*recording);
        engine->play_back();
    }

    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            engine->tick({});
    }

    // The recording played back to its end; the playback's score.
    int play_back()
    {
        begin_playback();
        return play_through(*engine);
    }
};

TEST_F(GameFrames, HitInTheFirstFrameEndsWithScoreOne)
{
    set_row(*recording, 0, {AI_CHASER, 100, 100, 20, 0, 0});
    recording->replay_player[0][ENTRY_X] = 100;
    recording->replay_player[0][ENTRY_Y] = 100;
    EXPECT_EQ(play_back(), 1);
}

// Two discs on the pointer in the frame after the second joined.
TEST_F(GameFrames, HitsOfOneFrameAddUp)
{
    record({AI_STRAIGHT, 300, 240, 20, 0, 0}, FAR_X, FAR_Y);
    set_row(*recording, 1, {AI_STRAIGHT, 305, 245, 20, 0, 0});
    recording->replay_player[LEVEL_FRAMES][ENTRY_X] = 300;
    recording->replay_player[LEVEL_FRAMES][ENTRY_Y] = 240;
    EXPECT_EQ(play_back(), LEVEL_FRAMES + 1);
    EXPECT_EQ(engine->getGameOver(), 2);
    EXPECT_FALSE(engine->game_running());
}

TEST_F(GameFrames, DiscsBounceOnlyPastTheEdges)
{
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
        record({AI_STRAIGHT, c.x, c.y, 20, c.xvel, c.yvel});
        begin_playback();
        frames(1);
        EXPECT_EQ(engine->getCircle(0).getLeft(), c.left_after) << c.why;
        EXPECT_EQ(engine->getCircle(0).getTop(), c.top_after) << c.why;
    }
}

TEST_F(GameFrames, ADiscJoinsAtTheEndOfEvery200thFrame)
{
    record({AI_STRAIGHT, 500, 50, 20, 0, 0}, FAR_X, FAR_Y);
    set_row(*recording, 1, {AI_STRAIGHT, 30, 30, 20, 1, 1});
    begin_playback();
    frames(LEVEL_FRAMES - 1);
    EXPECT_EQ(engine->getNumCircles(), 1);
    frames(1); // the frame whose index is 199
    ASSERT_EQ(engine->getNumCircles(), 2);
    EXPECT_EQ(engine->shown_circles(), 1) << "the new disc is first seen in the next frame";
    EXPECT_EQ(engine->getCircle(1).getLeft(), 30);
    frames(1);
    EXPECT_EQ(engine->getCircle(1).getLeft(), 31);
}

// Past the recording's frames: a race whose every disc stands still, away
// from the pointer that stays where it starts, with the last disc falling
// slowly so that where it is shows when it was placed.
TEST_F(GameFrames, AHundredDiscsStayAHundred)
{
    const Row falling = {AI_STRAIGHT, 450, 60, 20, 0, 1};
    for (int slot = 0; slot < MAX_CIRCLES; ++slot)
        set_row(*recording, slot, slot == MAX_CIRCLES - 1 ? falling : IDLE_ROW);
    engine->play_race(recording->replay_circles, MAX_CIRCLES);
    frames((MAX_CIRCLES - 1) * LEVEL_FRAMES);
    ASSERT_EQ(engine->getNumCircles(), MAX_CIRCLES);
    frames(LEVEL_FRAMES - 1);
    ASSERT_TRUE(engine->game_running());
    EXPECT_EQ(engine->getCircle(MAX_CIRCLES - 1).getTop(), falling[CIR_Y] + LEVEL_FRAMES - 1);
    frames(1);
    EXPECT_EQ(engine->getNumCircles(), MAX_CIRCLES);
    EXPECT_EQ(engine->getCircle(MAX_CIRCLES - 1).getTop(), falling[CIR_Y]) << "slot 99 rebuilt from its row";
}

TEST_F(GameFrames, LivePointerIsClampedAndRecordedOncePerFrame)
{
    engine = std::make_unique<Engine>([random = std::minstd_rand(1)]() mutable { return unsigned(random()); });
    engine->play_game();
    EXPECT_EQ(engine->getRecording().replay_circles[0][AI_TYPE], AI_CHASER);
    struct {
        int dx, dy, x, y;
    } moves[] = {{-5000, -5000, 0, 0},
                 {5000, 5000, POINTER_MAX_X, POINTER_MAX_Y},
                 {-20, -30, POINTER_MAX_X - 20, POINTER_MAX_Y - 30},
                 {50, -500, POINTER_MAX_X, 0}};
    int frame = 0;
    for (const auto& m : moves) {
        engine->tick({m.dx, m.dy});
        EXPECT_EQ(engine->getCurrentX(), m.x);
        EXPECT_EQ(engine->getCurrentY(), m.y);
        EXPECT_EQ(engine->getRecording().replay_player[frame][ENTRY_X], m.x);
        EXPECT_EQ(engine->getRecording().replay_player[frame][ENTRY_Y], m.y);
        ++frame;
    }
}

TEST_F(GameFrames, PlaybackEndsWhereTheRecordingEnds)
{
    record({AI_STRAIGHT, 500, 50, 20, 0, 0}, FAR_X, FAR_Y);
    EXPECT_EQ(play_back(), RECORDED_FRAMES);
}

// What discs-replay info says of a game's discs is what the game had in
// play when it ended.
TEST_F(GameFrames, DiscsForAScoreAreThoseInPlayWhenTheGameEnds)
{
    const Row still_disc = {AI_STRAIGHT, 500, 50, 20, 0, 0};
    for (int score : {1, LEVEL_FRAMES - 1, LEVEL_FRAMES, LEVEL_FRAMES + 1, 450, RECORDED_FRAMES}) {
        record(still_disc, FAR_X, FAR_Y);
        if (score < RECORDED_FRAMES) {
            recording->replay_player[score - 1][ENTRY_X] = still_disc[CIR_X];
            recording->replay_player[score - 1][ENTRY_Y] = still_disc[CIR_Y];
        }
        EXPECT_EQ(play_back(), score);
        EXPECT_EQ(engine->getNumCircles(), discs_for_score(score)) << "score " << score;
    }
}

// A race whose discs all stand still away from the pointer outlasts the
// recording; the frames past it move the pointer and record nothing.
TEST_F(GameFrames, LiveGameGoesOnPastTheRecording)
{
    for (int slot = 0; slot < MAX_CIRCLES; ++slot)
        set_row(*recording, slot, IDLE_ROW);
    engine->play_race(recording->replay_circles, MAX_CIRCLES);
    frames(RECORDED_FRAMES);
    ASSERT_TRUE(engine->game_running());
    EXPECT_EQ(engine->getRecording().replay_player[RECORDED_FRAMES - 1][ENTRY_X], POINTER_START_X);
    engine->tick({-7, 0});
    EXPECT_EQ(engine->getScore(), RECORDED_FRAMES + 1);
    EXPECT_EQ(engine->getCurrentX(), POINTER_START_X - 7);
    EXPECT_EQ(engine->getRecording().replay_player[RECORDED_FRAMES - 1][ENTRY_X], POINTER_START_X);
}

// The game cannot go on with a disc of unknown kind: the run ends in the
// frame that would first show it, before the frame counts, whichever row it
// is in.
TEST_F(GameFrames, ADiscOfUnknownKindEndsTheRunInTheFrameItJoins)
{
    struct {
        int row;
        int score;
    } cases[] = {{0, 0}, {1, LEVEL_FRAMES}, {3, 3 * LEVEL_FRAMES}};
    for (const auto& c : cases) {
        record({AI_STRAIGHT, 500, 50, 20, 0, 0}, FAR_X, FAR_Y);
        recording->replay_circles[c.row][AI_TYPE] = 2;
        EXPECT_EQ(play_back(), c.score) << "row " << c.row;
        EXPECT_TRUE(engine->ended_awry()) << "row " << c.row;
        EXPECT_FALSE(engine->game_running()) << "row " << c.row;
    }
}

// Where the frames come from is chosen by how the game begins, whatever
// the game before it was: a playback after a live game plays the recording
// that game left, and a live game after a playback deals and records again.
TEST_F(GameFrames, EachGameTakesItsFramesFromWhereItBegan)
{
    record({AI_STRAIGHT, 500, 50, 20, 0, 0}, FAR_X, FAR_Y);
    engine = std::make_unique<Engine>([] { return 0u; });
    EXPECT_EQ(play_back(), RECORDED_FRAMES);
    engine->play_game();
    EXPECT_EQ(engine->getRecording().replay_circles[0][AI_TYPE], AI_CHASER);
    EXPECT_EQ(engine->getRecording().replay_circles[0][CIR_X], NEW_ROW_RANGES.x.low);
    engine->tick({-5, -5});
    const int live_score = play_through(*engine);
    ASSERT_GT(live_score, 1);
    EXPECT_EQ(engine->getRecording().replay_player[0][ENTRY_X], POINTER_START_X - 5);
    const Recording live = engine->getRecording();
    engine->play_back();
    EXPECT_EQ(play_through(*engine), live_score) << "the live game, played back";
    EXPECT_TRUE(std::equal(&live.replay_player[0][0], &live.replay_player[0][0] + ENTRY_VALS_COUNT * RECORDED_FRAMES,
                           &engine->getRecording().replay_player[0][0]))
        << "a playback records nothing";
}

// A race takes the rows it is given as they are, kind and all, and deals
// the rows past them as any live game does.
TEST_F(GameFrames, ARaceDealsTheRowsPastThoseItWasGiven)
{
    engine = std::make_unique<Engine>([] { return 0u; });
    set_row(*recording, 0, IDLE_ROW);
    engine->play_race(recording->replay_circles, 1);
    frames(LEVEL_FRAMES);
    ASSERT_EQ(engine->getNumCircles(), 2);
    const int* given = engine->getRecording().replay_circles[0];
    const int* dealt = engine->getRecording().replay_circles[1];
    EXPECT_TRUE(std::equal(IDLE_ROW, IDLE_ROW + CIRCLE_VALS_COUNT, given));
    const Row lowest = {AI_STRAIGHT, NEW_ROW_RANGES.x.low, NEW_ROW_RANGES.y.low, NEW_ROW_RANGES.size.low,
                        NEW_ROW_RANGES.x_vel.low, NEW_ROW_RANGES.y_vel.low};
    EXPECT_TRUE(std::equal(lowest, lowest + CIRCLE_VALS_COUNT, dealt));
}

// The observer sees every frame after its tick and can end the run there.
TEST_F(GameFrames, PlayThroughStopsWhereTheObserverSays)
{
    record({AI_STRAIGHT, 500, 50, 20, 0, 0}, FAR_X, FAR_Y);
    begin_playback();
    int seen = 0;
    EXPECT_EQ(play_through(*engine,
                           [&seen](const Engine& played) {
                               EXPECT_EQ(played.getScore(), ++seen);
                               return seen < 300;
                           }),
              300);
}

} // namespace

namespace {

bool within(int value, ValueRange range)
{
    return value >= range.low && value <= range.high;
}

// A live game's rows come from the random numbers it is handed, inside the
// ranges a check of a file's rows can count on, at their low ends when the
// numbers are all 0. The rules deal a row at every level whether or not the
// pointer was caught, so ticking on reaches every row.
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
        auto game = std::make_unique<Engine>(c.random);
        game->play_game();
        for (int frame = 0; frame < (MAX_CIRCLES - 1) * LEVEL_FRAMES; ++frame)
            game->tick({});
        ASSERT_EQ(game->getNumCircles(), MAX_CIRCLES) << c.what;
        for (int row = 0; row < MAX_CIRCLES; ++row) {
            const int* values = game->getRecording().replay_circles[row];
            EXPECT_EQ(values[AI_TYPE], row == 0 ? AI_CHASER : AI_STRAIGHT) << c.what;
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
