// discs-replay-render FILE OUT [options]: what `discs-replay render` runs,
// in a program of its own so that only a render loads the game's drawing
// and the encoders' libraries (discs_replay.cpp). Its arguments, messages
// and statuses are those of `discs-replay render`.

#include <malloc.h>
#include <string>

#include "files/replay_file.h"
#include "headless.h"
#include "pictures/frame_renderer.h"
#include "system/command_line.h"
#include "render_replay.h"
#include "replay_manual.h"

// Buffers this big come from the system and go back to it when freed. By
// default glibc raises this threshold at the first such free and from then
// on keeps them in its heaps, where the encoders' freed frames stay
// resident for the rest of the render.
constexpr int BIG_BUFFER_BYTES = 128 * 1024;

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, BIG_BUFFER_BYTES);
    RenderRequest request;
    std::string problem = parse_render_request(argc - 1, argv + 1, request);
    if (!problem.empty())
        return bad_command_line(replay_tool_manual().program, problem);
    std::string refusal = refusal_of_output(request);
    if (!refusal.empty()) {
        say_failure(refusal);
        return EXIT_CANNOT_CHECK;
    }
    start_headless_drawing();
    const FrameRenderer renderer;
    const std::unique_ptr<Recording> recording = read_recording_file(request.replay.c_str());
    if (!recording) {
        say_failure(request.replay + ": " + no_game_reason(request.replay.c_str()));
        return EXIT_CANNOT_CHECK;
    }
    return render_replay(*recording, renderer, request);
}
