#ifndef DISCS_TOOLS_FRAME_SINK_H
#define DISCS_TOOLS_FRAME_SINK_H

#include <stdexcept>

#include "pictures/screen.h"

// What a render's writers (GIF, video) share: the size they write from the
// game's SCREEN_WIDTH x SCREEN_HEIGHT 16-bit frames, and how they fail.

// The size a render writes: the game's frame enlarged up times (nearest
// neighbour) or made down times smaller (a mean of each block).
struct FrameScale {
    int up = 1;
    int down = 1;

    int width() const { return SCREEN_WIDTH * up / down; }
    int height() const { return SCREEN_HEIGHT * up / down; }
    // Its pixels in frames of the game's size, which a render's memory grows with.
    double screens() const { return static_cast<double>(up * up) / (down * down); }
};

// What a writer throws when its file cannot be made; the message says why.
struct SinkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

#endif
