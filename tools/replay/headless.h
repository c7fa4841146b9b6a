#ifndef DISCS_TOOLS_HEADLESS_H
#define DISCS_TOOLS_HEADLESS_H

#include <functional>
#include <string>

class Engine;

// The game's own engine without a window, pacing, input or sound, for
// programs that check or show replay files. It loads the game's pictures
// from the folder the program lives in (the build folder holds them).
//
// A failure the game would end on (a disc of unknown kind: "Something has
// gone terrably awry.") comes back from play_back() as a fault instead of
// ending the process.

// Starts the library headless and makes the engine; on a missing asset it
// says so on standard error and exits with status 2.
Engine* start_headless_engine();

// Points the engine's drawing at a one-pixel buffer, which every drawing
// call of a frame clips away: the frame's rules run unchanged, some eighty
// times faster, for checks that need no picture.
void skip_drawing(Engine& engine);

// Undoes skip_drawing(): the engine draws the whole field again.
void restore_drawing(Engine& engine);

// The absolute form of a path given on the command line; start_headless_engine()
// changes the working folder.
std::string absolute_path(const std::string& path);

struct PlaybackOutcome {
    bool faulted = false;
    std::string fault;   // the game's message, when faulted
    int result = 0;      // what the game loop returned, when not
};

// Plays back what the engine's recording holds, as the game would.
PlaybackOutcome play_back(Engine& engine);

// Called after every frame of a playback with the engine as that frame left
// it: engine.buf holds the frame's picture, engine.score - 1 is its index.
// Returning false ends the playback after that frame.
using FrameObserver = std::function<bool(const Engine& engine)>;

// play_back() that shows every frame to after_frame.
PlaybackOutcome play_back(Engine& engine, const FrameObserver& after_frame);

#endif
