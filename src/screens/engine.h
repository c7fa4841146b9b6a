#ifndef DISCS_SCREENS_ENGINE_H
#define DISCS_SCREENS_ENGINE_H

// The game object: the rules of a game (rules/game_rules.h) with its
// pictures. A live game draws its discs at random and follows the mouse,
// and records both into the recording; a playback takes both from the
// recording, which a replay file has been loaded into.
//
// A frame is a tick of the rules and, apart from it, a draw of the state
// the tick left. Without a window mainLoop() runs a whole game, and what it
// does around each frame is its FramePacing: the renderer draws each one.
// A frame observer sees every frame after it is done. In the window the screens' loop (screens/screens.h) runs the
// game a frame at a time, with tick() and draw_frame(), and paces it itself.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pictures/frame_renderer.h"
#include "files/replay_file.h"
#include "pictures/screen.h"
#include "rules/game_rules.h"
#include "rules/replay_check.h"

struct BITMAP;

class Engine;

// What a run of the game loop does around each frame's tick.
class FramePacing {
public:
    virtual ~FramePacing() = default;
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

class Engine : public GameRules {
public:
    BITMAP* buf = nullptr;

    Engine();
    // The game's own engine lives until the process ends; programs that
    // make one for a while release what it loaded.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    void init();
    // The pictures of a frame and their drawing.
    const FrameRenderer& renderer() const { return *renderer_; }

    // The game loop: a live game or a playback of the recording, from its
    // first frame until it ends or the observer ends it. Returns the score.
    int mainLoop(bool replay, FramePacing& pacing, const FrameObserver& observer = nullptr);
    // The recording played back by the given pacing.
    int play_back(FramePacing& pacing, const FrameObserver& observer = nullptr);

    // The state the last tick left, as the player sees it.
    void draw_frame(BITMAP* target) const;

    // Loads a replay file into the recording; false, with the recording as
    // it was, when the file holds no game.
    bool load_replay(const char* filename);
    // The same from a replay file's bytes (one fetched from a board).
    bool load_replay(const std::vector<unsigned char>& bytes);

private:
    std::unique_ptr<FrameRenderer> renderer_;
};

#endif
