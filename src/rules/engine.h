#ifndef DISCS_RULES_ENGINE_H
#define DISCS_RULES_ENGINE_H

// The game object: the state and the rules of one game, and nothing else
// (no library, files, clock or window), so that the game, the replay tool,
// the fuzzers and a server all play a file by the same code. A frame is one
// tick: the pointer moved by the frame's movement or taken from the
// recording, then every disc moves, bounces, leans and is tested against the
// pointer, and every LEVEL_FRAMES frames a disc joins.
//
// Where a frame's pointer and a new disc's row come from is chosen once,
// when a game begins, and the tick never asks again: a live game
// (play_game) deals its rows from the random numbers it is handed
// (NEW_ROW_RANGES), follows the movement and records both; a race
// (play_race) is a live game whose first rows are given; a playback
// (play_back) takes every row and every position from the recording.
//
// The state is the engine's own: others read it, and only the recording
// loaded and the games played change it. Drawing it is the pictures' (pictures/frame_renderer.h);
// running a whole game without a window is play_through's.

#include <functional>
#include <vector>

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


class Engine {
public:
    // A live game's new rows are drawn from random; a playback needs none.
    explicit Engine(RandomNumber random = nullptr);

    // The recording a playback plays. A live game writes its own over it
    // as it goes; what it does not reach stays as it was.
    void load_recording(const Recording& recorded);
    // A replay file's bytes decoded into the recording (rules/replay_format.h);
    // false, the recording cleared, when they hold no game.
    bool load_replay(const std::vector<unsigned char>& bytes, ReplayRead& read);

    // Begins a live game.
    void play_game();
    // Begins a race: a live game whose first count rows are the given ones
    // (those of a recorded game, whose crowd it then meets), recorded as its
    // own; the rows past them are drawn as in any game.
    void play_race(const int (*rows)[CIRCLE_VALS_COUNT], int count);
    // Begins a playback of the recording.
    void play_back();

    // The frame's rules: the pointer moved by the movement (a live game) or
    // taken from the recording (a playback), then every disc, the hit test
    // and the level.
    void tick(PointerMove move);
    // Whether the game has another frame to play.
    bool game_running() const;

    // The frames played: the score, and the index of the next frame.
    int getScore() const { return score; }
    // The disc-pointer hits counted; the game ends at the first.
    int getGameOver() const { return gameOver; }
    // A disc of unknown kind came into play: the run cannot go on.
    bool ended_awry() const { return awry; }
    // The pointer's top-left corner.
    int getCurrentX() const { return current_x; }
    int getCurrentY() const { return current_y; }
    // The discs in play, slots 0 to getNumCircles() - 1.
    int getNumCircles() const { return NUM_CIRCLES; }
    Circle getCircle(int slot) const { return theCircles.disc(slot); }
    // The discs the last tick moved, which its frame shows; a disc that
    // joined at the end of the tick is first seen in the next frame.
    int shown_circles() const { return moved_circles; }
    // The disc rows and pointer positions of the game.
    const Recording& getRecording() const { return recording; }

private:
    // Where a game's frames come from: the frame's pointer, a new disc's
    // row, and how many frames there are.
    struct FrameSource {
        void (Engine::*pointer)(PointerMove move);
        void (Engine::*row)(int slot, int kind);
        int frames;
    };
    static const FrameSource LIVE;
    static const FrameSource RACE;
    static const FrameSource RECORDED;

    void init_game(const FrameSource& source);
    void follow_move(PointerMove move);
    void recorded_pointer(PointerMove move);
    void deal_new_row(int slot, int kind);
    void given_row(int slot, int kind);
    void recorded_row(int slot, int kind);
    void step_circles();
    void level_up();
    void place_circle(int slot);

    Recording recording;
    int current_x = POINTER_START_X;
    int current_y = POINTER_START_Y;
    int NUM_CIRCLES = 0;
    int levelCounter = 0;
    int score = 0;
    int gameOver = 0;
    bool awry = false;
    Circles theCircles;

    const FrameSource* source_ = &LIVE;
    RandomNumber random_;
    int moved_circles = 0;
    int given_rows_[MAX_CIRCLES][CIRCLE_VALS_COUNT] = {};
    int given_count_ = 0;
};

// Sees each frame after its tick; false ends the run there.
using FrameObserver = std::function<bool(const Engine& engine)>;

// The game begun on the engine played to its end without a window or a
// movement, as fast as it computes: a playback, or a live game whose pointer
// stands still. A frame in which a disc of unknown kind joins ends the run
// before the observer sees it. Returns the score.
int play_through(Engine& engine, const FrameObserver& observer = nullptr);

#endif
