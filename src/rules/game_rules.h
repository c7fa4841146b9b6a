#ifndef DISCS_RULES_GAME_RULES_H
#define DISCS_RULES_GAME_RULES_H

// The rules of one game, and nothing else: no library, files, clock or
// window, so that the game, the replay tool, the fuzzers and a server all
// play a file by the same code. A frame is one tick: the pointer moved by
// the frame's movement (a live game, which records it) or taken from the
// recording (a playback), then every disc moves, bounces, leans and is
// tested against the pointer, and every LEVEL_FRAMES frames a disc joins.
//
// A live game draws its new discs' rows from the random numbers it is
// handed (NEW_ROW_RANGES) and records them; a playback takes every row from
// the recording.

#include <functional>

#include "rules/circle.h"
#include "rules/field.h"
#include "rules/pointer_move.h"
#include "rules/replay_format.h"

constexpr int POINTER_SIZE = 20;
constexpr int POINTER_MAX_X = SCREEN_WIDTH - POINTER_SIZE;
constexpr int POINTER_MAX_Y = SCREEN_HEIGHT - POINTER_SIZE;
constexpr int POINTER_START_X = 590;
constexpr int POINTER_START_Y = 430;
// A frame lasts FRAME_MS milliseconds: a score is frames, 50 a second.
constexpr int FRAME_MS = 20;
constexpr int MS_PER_SECOND = 1000;
constexpr int FRAMES_PER_SECOND = MS_PER_SECOND / FRAME_MS;
static_assert(FRAMES_PER_SECOND * FRAME_MS == MS_PER_SECOND, "a second is whole frames");
// A disc joins every LEVEL_FRAMES frames, up to MAX_CIRCLES in play.
constexpr int LEVEL_FRAMES = 200;

// Discs in play at the end of a game of the given score: one, and another
// for every LEVEL_FRAMES frames completed, up to MAX_CIRCLES; none for no game.
int discs_for_score(int score);

// The values, both ends included, a live game draws a new disc's row from
// (its kind is the rules': a chaser first, then straight discs).
struct ValueRange {
    int low;
    int high;
};
struct DiscRowRanges {
    ValueRange x, y, size, x_vel, y_vel;
};
constexpr DiscRowRanges NEW_ROW_RANGES = {{10, 59}, {10, 59}, {20, 49}, {-10, 9}, {-10, 9}};

// A source of non-negative random numbers, as rand() gives them.
using RandomNumber = std::function<unsigned()>;

// A new disc's row as a live game deals it: the kind, then each value drawn
// from random within NEW_ROW_RANGES, in the row's order.
void deal_row(int (&row)[CIRCLE_VALS_COUNT], int kind, const RandomNumber& random);

class GameRules {
public:
    Recording recording;
    int current_x = POINTER_START_X;
    int current_y = POINTER_START_Y;
    bool REPLAY = false;
    int NUM_CIRCLES = 0;
    int levelCounter = 0;
    int score = 0;
    int gameOver = 0;
    // A disc of unknown kind came into play: the run cannot go on.
    bool awry = false;
    Circles theCircles;

    // A live game's new rows are drawn from random; a playback needs none.
    explicit GameRules(RandomNumber random = nullptr);

    // Begins a live game or a playback of the recording.
    void init_game(bool replay);
    // The disc rows the next live games start from instead of drawing them:
    // the first count rows of a recorded game, whose crowd a race runs on
    // (the rows past them are drawn as in any game). None after
    // race_rows(nullptr, 0).
    void race_rows(const int (*rows)[CIRCLE_VALS_COUNT], int count);
    // The frame's rules: the pointer moved by the movement (a live game) or
    // taken from the recording (a playback), then every disc, the hit test
    // and the level.
    void tick(PointerMove move);
    // Whether the game has another frame to play.
    bool game_running() const;
    // The discs the last tick moved, which its frame shows; a disc that
    // joined at the end of the tick is first seen in the next frame.
    int shown_circles() const { return moved_circles; }

private:
    void take_pointer(PointerMove move);
    void step_circles();
    void level_up();
    void new_circle_row(int slot, int kind);
    void place_circle(int slot);

    RandomNumber random_;
    int moved_circles = 0;
    int given_rows_[MAX_CIRCLES][CIRCLE_VALS_COUNT] = {};
    int given_count_ = 0;
};

#endif
