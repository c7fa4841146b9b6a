#ifndef DISCS_TOOLS_REPLAY_MANUAL_H
#define DISCS_TOOLS_REPLAY_MANUAL_H

#include <cstdio>
#include <string>

#include "system/command_line.h"

constexpr const char* REPLAY_TOOL_PROGRAM = "discs-replay";

// What discs-replay tells a player about itself: --help, discs-replay(6),
// the README.
const Manual& replay_tool_manual();

// discs-replay's statuses.
constexpr int EXIT_CONSISTENT = 0;
constexpr int EXIT_DIVERGES = 1;
constexpr int EXIT_CANNOT_CHECK = 2;
// What a render's memory is kept within when --memory does not say, in MB.
constexpr int DEFAULT_RENDER_MEMORY_MB = 150;

// A failure said on standard error, after the tool's name, as the
// system's own tools say theirs, so that a script's log tells whose it is.
inline void say_failure(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", REPLAY_TOOL_PROGRAM, message.c_str());
}

#endif
