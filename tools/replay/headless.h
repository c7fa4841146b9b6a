#ifndef DISCS_TOOLS_HEADLESS_H
#define DISCS_TOOLS_HEADLESS_H

#include <memory>

class Engine;

// The game's own engine without a window, pacing, input or sound, for
// programs that draw replay files (the renderer, the draw fuzzer); checking
// one needs only the rules (rules/replay_check.h). It loads the game's
// pictures from the game's asset folder (pictures/assets.h). Paths the user names are used as
// given, relative to where the program was started.

// Starts the library headless and makes the engine; on a missing asset it
// says so on standard error and exits with status 2.
std::unique_ptr<Engine> start_headless_engine();

#endif
