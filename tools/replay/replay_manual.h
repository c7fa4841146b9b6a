#ifndef DISCS_TOOLS_REPLAY_MANUAL_H
#define DISCS_TOOLS_REPLAY_MANUAL_H

#include "CommandLine.h"

// What discs-replay tells a player about itself: --help, discs-replay(6),
// the README.
const Manual& replay_tool_manual();

// discs-replay's statuses.
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_DIVERGES = 1;
constexpr int EXIT_CANNOT_CHECK = 2;
// What a render's memory is kept within when --memory does not say, in MB.
constexpr int DEFAULT_RENDER_MEMORY_MB = 150;

#endif
