#ifndef DISCS_TOOLS_RENDER_REPLAY_H
#define DISCS_TOOLS_RENDER_REPLAY_H

#include <climits>
#include <string>

#include "frame_sink.h"
#include "gif_palette.h"
#include "output_format.h"
#include "replay_manual.h"

class FrameRenderer;
struct Recording;

// discs-replay render: a replay file played back and written, frame by
// frame as it plays, as an animated GIF or a video. Frame N is the one that
// shows "Score: N"; a render holds frames from..to, both included, as far
// as the playback reaches, and then shows the last of them hold_frames
// frames longer.

struct RenderRequest {
    std::string replay;
    std::string out;
    OutputFormat format = OutputFormat::GIF;
    int from = 0;
    int to = INT_MAX;
    FrameScale scale;
    int hold_frames = 0;
    // 0: chosen from the cores, the frames and the memory.
    int threads = 0;
    // About how much memory the render may take, in megabytes (MB, 10^6
    // bytes, as the peak resident size).
    int memory_mb = DEFAULT_RENDER_MEMORY_MB;
    bool force = false;
};

// Reads "FILE OUT [--from N] [--to N] [--half | --scale K] [--hold SECONDS]
// [--threads N] [--memory MB] [--force]", options anywhere; what is wrong with the arguments (not of
// that form, OUT's extension names no format, from past to), or "" when
// they are right.
std::string parse_render_request(int argc, char** argv, RenderRequest& request);

// Why OUT may not be replaced (it is the replay itself, by any path, even
// with --force; an existing file of another kind without it); empty when it
// may.
std::string refusal_of_output(const RenderRequest& request);

// The palette of a GIF render, of the pictures frames are drawn with.
FramePalette palette_for(const FrameRenderer& renderer);

// Renders a replay file's recording, drawn with the renderer's pictures.
// Returns the exit status: 0 written, 2 nothing written (the game would end
// on the file, the playback ends before from, or OUT cannot be written).
int render_replay(const Recording& recording, const FrameRenderer& renderer, const RenderRequest& request);

#endif
