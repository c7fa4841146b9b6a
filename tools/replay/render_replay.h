#ifndef DISCS_TOOLS_RENDER_REPLAY_H
#define DISCS_TOOLS_RENDER_REPLAY_H

#include <climits>
#include <string>

#include "gif_palette.h"

class Engine;

// discs-replay render: a replay file played back and written as an animated
// GIF. Frame N is the one that shows "Score: N"; a render holds frames
// from..to, both included, as far as the playback reaches.

struct RenderRequest {
    std::string replay;
    std::string gif;
    int from = 0;
    int to = INT_MAX;
    bool half = false;
};

// Reads "FILE OUT.gif [--from N] [--to N] [--half]", options anywhere;
// false when the arguments are not of that form or from lies past to.
bool parse_render_request(int argc, char** argv, RenderRequest& request);

// The palette of a render.
FramePalette palette_for(const Engine& engine);

// Renders what the engine's recording holds (a replay file loaded into it).
// Returns the exit status: 0 written, 2 nothing written (the game would end
// on the file, the playback ends before from, or the GIF cannot be stored).
int render_replay(Engine& engine, const RenderRequest& request);

#endif
