#ifndef DISCS_ENGINE_H
#define DISCS_ENGINE_H

// The game object. One loop serves live play and playback: a live game
// draws its discs at random and follows the mouse, and records both into
// replay_circles and replay_player; a playback (REPLAY set) takes both from
// those tables instead, after a replay file has been loaded into them.
//
// One frame of play is game_frame(): it turns the frame's pointer movement
// into the world's next state and draws it into buf. mainLoop() wraps it in
// the clock, the retrace wait and the copy to the screen; the replay checker
// and the tests run the very same frame without a window.

#include "Screen.h"

class Circle;
struct BITMAP;

enum CIRCLE_VALS { AI_TYPE, CIR_X, CIR_Y, CIR_SIZE, CIR_X_VEL, CIR_Y_VEL, CIRCLE_VALS_COUNT };

constexpr int FIELD_WIDTH = SCREEN_WIDTH;
constexpr int FIELD_HEIGHT = SCREEN_HEIGHT;
constexpr int POINTER_SIZE = 20;
constexpr int POINTER_MAX_X = FIELD_WIDTH - POINTER_SIZE;
constexpr int POINTER_MAX_Y = FIELD_HEIGHT - POINTER_SIZE;
constexpr int MAX_CIRCLES = 100;
constexpr int RECORDED_FRAMES = 19900;
constexpr int LEVEL_FRAMES = 200;
constexpr int FRAME_MS = 20;

class Engine {
public:
    int replay_circles[MAX_CIRCLES][CIRCLE_VALS_COUNT] = {};
    int replay_player[RECORDED_FRAMES][2] = {};
    int current_x = 0;
    int current_y = 0;
    bool REPLAY = false;
    int NUM_CIRCLES = 0;
    int levelCounter = 0;
    char scoreString[64] = {};
    int score = 0;
    int gameOver = 0;
    Circle* theCircles[MAX_CIRCLES] = {};
    BITMAP* intro_bmp = nullptr;
    BITMAP* entro_bmp = nullptr;
    BITMAP* buf = nullptr;
    BITMAP* mouseBmp = nullptr;
    BITMAP* bg = nullptr;

    void init();
    Engine();
    void init_game();
    BITMAP* initMouse();
    void show_replay(const char* filename);
    int play_game();
    int mainLoop();
    void intro();
    int death(int score);
    BITMAP* getBackGround();

    // One frame of play, drawn into buf. x_move and y_move are the mouse
    // movement since the previous frame; a playback ignores them.
    void game_frame(int x_move, int y_move);
    // One frame as the player sees it: the mouse, game_frame(), the wait to
    // 20 ms from the frame's start and the copy to the screen.
    void paced_frame();
    // Whether the game begun by init_game() has another frame to play.
    bool game_running() const;
    // A whole game from init_game() on, as fast as it computes: no window,
    // pacing or input. Returns what mainLoop() would.
    int run_unpaced();

    // Replay files: the game's score, then its recording.
    void store_game(int score);
    // Loads a replay file into the recording; false when it holds no game
    // (cannot be opened, or shorter than its score field).
    bool load_replay(const char* filename);

private:
    void take_pointer(int x_move, int y_move);
    void step_circles();
    void draw_score();
    void level_up();
    void new_circle_row(int slot, int ai_type);
    void place_circle(int slot);
};

// The two replay files, in the working folder.
constexpr const char* LAST_REPLAY_FILE = "last_replay.rep";
constexpr const char* BEST_REPLAY_FILE = "best_replay.rep";

// The replay file: the score S, the 100 disc rows, then S + 5 pointer
// entries, every field a signed 32-bit little-endian integer, no header.
constexpr int REPLAY_FIELD_BYTES = 4;
constexpr int REPLAY_ENTRY_BYTES = 2 * REPLAY_FIELD_BYTES;
constexpr int REPLAY_ENTRIES_OFFSET = REPLAY_FIELD_BYTES * (1 + MAX_CIRCLES * CIRCLE_VALS_COUNT);

// How many pointer entries a file with stored score S carries and the
// recording takes: S + 5, bounded by 0 and the recording's size.
int replay_entries_for_score(int stored_score);

// The stored score of a replay file: 0 when it cannot be opened or holds
// fewer than four bytes.
int read_stored_score(const char* filename);

#endif
