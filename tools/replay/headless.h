#ifndef DISCS_TOOLS_HEADLESS_H
#define DISCS_TOOLS_HEADLESS_H

// The game's drawing without a window, pacing, input or sound, for
// programs that draw replay files (the renderer, the draw fuzzer); checking
// one needs only the rules (rules/replay_check.h). The pictures a frame is
// drawn with (pictures/frame_renderer.h) come from the game's asset folder
// (pictures/assets.h). Paths the user names are used as given, relative to
// where the program was started.

// Starts the library headless, so that the pictures can be loaded; on a
// missing asset the loading says so on standard error and exits with
// status 2.
void start_headless_drawing();

#endif
