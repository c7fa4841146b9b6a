#ifndef DISCS_TOOLS_FRAME_SINK_H
#define DISCS_TOOLS_FRAME_SINK_H

#include <stdexcept>

#include "pictures/screen.h"

struct BITMAP;

// Where a render's frames go: each writer (GIF, video) takes the game's
// finished frames one after another, as they are played, and streams its
// file as it goes. Nothing here knows of the engine; a frame is a
// SCREEN_WIDTH x SCREEN_HEIGHT 16-bit bitmap as the game draws it.

// The size a render writes: the game's frame enlarged up times (nearest
// neighbour) or made down times smaller (a mean of each block).
struct FrameScale {
    int up = 1;
    int down = 1;

    int width() const { return SCREEN_WIDTH * up / down; }
    int height() const { return SCREEN_HEIGHT * up / down; }
};

// What a writer throws when its file cannot be made; the message says why.
struct SinkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;

    // The next frame, shown for one frame of the game.
    virtual void add_frame(const BITMAP* frame) = 0;

    // Ends the file, the last frame shown hold_frames game frames longer.
    virtual void finish(int hold_frames) = 0;
};

#endif
