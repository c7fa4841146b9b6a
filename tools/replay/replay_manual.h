#ifndef DISCS_TOOLS_REPLAY_MANUAL_H
#define DISCS_TOOLS_REPLAY_MANUAL_H

#include "system/command_line.h"

// What discs-replay tells a player about itself: --help, discs-replay(6),
// the README.
const Manual& replay_tool_manual();

// discs-replay's statuses.
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_DIVERGES = 1;
constexpr int EXIT_CANNOT_CHECK = 2;

#endif
