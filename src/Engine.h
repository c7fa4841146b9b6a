#ifndef DISCS_ENGINE_H
#define DISCS_ENGINE_H

// The game object. One loop, mainLoop(), serves every run of the game: a
// live game draws its discs at random and follows the mouse, and records
// both into the recording; a playback takes both from the recording, which
// a replay file has been loaded into.
//
// A frame is a tick of the rules (pointer, moves, bounces, leaning, hits,
// a new disc every LEVEL_FRAMES frames) and, apart from it, a draw of the
// state the tick left. What a run does around them is its FramePacing: the
// replay checker only ticks, the renderer draws without a window. A frame
// observer sees every frame after it is done. In the window the screens'
// loop (screens/screens.h) runs the game a frame at a time, with tick() and
// draw_frame(), and paces it itself.
//
// A replay file is checked before it is played in the window: played through
// without drawing, it shows whether it can be played at all, and what score
// it really plays back to, which is the most the game trusts of its stored
// score (ReplayCheck).

#include <functional>
#include <string>
#include <vector>

#include "ReplayFile.h"
#include "ReplayStore.h"
#include "Screen.h"
#include "platform/input.h"

class Circle;
struct BITMAP;

constexpr int FIELD_WIDTH = SCREEN_WIDTH;
constexpr int FIELD_HEIGHT = SCREEN_HEIGHT;
constexpr int POINTER_SIZE = 20;
constexpr int POINTER_MAX_X = FIELD_WIDTH - POINTER_SIZE;
constexpr int POINTER_MAX_Y = FIELD_HEIGHT - POINTER_SIZE;
constexpr int FRAME_MS = 20;

class Engine;

// What a run of the game loop does around each frame's tick.
class FramePacing {
public:
    virtual ~FramePacing() = default;
    // Before the frame: false ends the run there, before the frame is
    // played (the player left it, or the program is asked to quit).
    virtual bool carry_on(const Engine&) { return true; }
    // Before the tick: the pointer movement the frame takes (a playback
    // ignores it).
    virtual PointerMove next_move(const Engine& engine) = 0;
    // After the tick: draws and shows the frame, as far as the run shows it.
    virtual void show(Engine& engine) = 0;
};

// Frames as fast as they compute, without a window or input; drawn into
// the engine's buffer or not drawn at all.
class UnpacedFrames : public FramePacing {
public:
    explicit UnpacedFrames(bool drawn) : drawn_(drawn) {}
    PointerMove next_move(const Engine&) override { return {}; }
    void show(Engine& engine) override;

private:
    bool drawn_;
};

// Sees each frame after its tick and show; false ends the run there.
using FrameObserver = std::function<bool(const Engine& engine)>;

// What a replay file plays back to by the game's own rules.
struct ReplayCheck {
    enum class Outcome {
        // It cannot be opened or holds no score.
        NO_GAME,
        // A disc of unknown kind comes into play: the game cannot go on.
        UNKNOWN_KIND,
        PLAYED,
    };
    Outcome outcome = Outcome::NO_GAME;
    int stored_score = 0;
    // Frames played: the playback's score, or the frame in which the disc of
    // unknown kind came.
    int frames = 0;
    // The pointer entries the file holds (ReplayRead).
    int entries = 0;

    bool playable() const { return outcome == Outcome::PLAYED; }
    // The score the file shows by playing, on its own pointer positions: the
    // one a new game must beat to replace it as the best. 0 when it cannot
    // be played.
    int trusted_score() const;
    // Whether its stored score is the one it plays back to.
    bool verified() const { return trusted_score() == stored_score; }
    // Why it cannot be played, for the player; empty when it can.
    std::string problem() const;
};

class Engine {
public:
    Recording recording;
    // Where a live game is stored: the working folder until the program
    // names the player's data folder, as the game does at its start.
    ReplayStore replays{DataFolder{".", ""}};
    int current_x = 0;
    int current_y = 0;
    bool REPLAY = false;
    int NUM_CIRCLES = 0;
    int levelCounter = 0;
    int score = 0;
    int gameOver = 0;
    // A disc of unknown kind came into play: the run cannot go on.
    bool awry = false;
    // The run ended before its game did: the player left it, or the program
    // is asked to quit. A game left so is not stored.
    bool left_early = false;
    Circle* theCircles[MAX_CIRCLES] = {};
    BITMAP* intro_bmp = nullptr;
    BITMAP* entro_bmp = nullptr;
    BITMAP* buf = nullptr;
    BITMAP* mouseBmp = nullptr;
    BITMAP* bg = nullptr;

    Engine();
    // The game's own engine lives until the process ends; programs that
    // make one for a while release what it loaded.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    void init();
    BITMAP* initMouse();
    BITMAP* getBackGround();

    // The game loop: a live game or a playback of the recording, from its
    // first frame until it ends or the observer ends it. Returns the score.
    int mainLoop(bool replay, FramePacing& pacing, const FrameObserver& observer = nullptr);
    // The recording played back by the given pacing.
    int play_back(FramePacing& pacing, const FrameObserver& observer = nullptr);

    // Begins a live game or a playback of the recording. The game loop
    // starts with it; the window's screens, tests and benchmarks that step
    // frames themselves too.
    void init_game(bool replay);
    // The frame's rules: the pointer moved by the movement (a live game) or
    // taken from the recording (a playback), then every disc, the hit test
    // and the level.
    void tick(PointerMove move);
    // The state the last tick left, as the player sees it.
    void draw_frame(BITMAP* target) const;
    // Whether the game has another frame to play.
    bool game_running() const;

    // The game just played, with its score, into the replay files; it
    // becomes the best when it beats what the best file plays back to. The
    // recording stays the game's; the rest of the engine's state is that of
    // the best file's check.
    StoreResult store_game(int score);
    // Loads a replay file into the recording; false, with the recording as
    // it was, when the file holds no game.
    bool load_replay(const char* filename);
    bool load_replay(const char* filename, ReplayRead& read);
    // Plays a replay file through this engine without drawing (some 15 ms
    // for the longest game), leaving it loaded in the recording.
    ReplayCheck check_replay(const char* filename);

private:
    void take_pointer(PointerMove move);
    void step_circles();
    void level_up();
    void new_circle_row(int slot, int ai_type);
    void place_circle(int slot);

    // The discs the last tick moved, which its frame shows; a disc that
    // joined at the end of the tick is first seen in the next frame.
    int moved_circles = 0;
};

#endif
