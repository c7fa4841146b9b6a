#ifndef DISCS_PLATFORM_FATAL_H
#define DISCS_PLATFORM_FATAL_H

#include "system/notice.h"

// The status of a process that fatal() ended.
constexpr int EXIT_CANNOT_START = 1;

// Ends the process after a failure the game cannot go on from: says the
// message as alert() does, shuts the library down and exits with
// EXIT_CANNOT_START.
[[noreturn]] void fatal(const char* message);

// A problem the game goes on from that the player must see: said on
// standard error and, where there is a display, in the library's message
// box, which waits for the player.
void alert(const char* message);

// Programs that draw the game without a window (the replay renderer, the
// draw fuzzer) end otherwise: a handler set here runs instead of the message
// box; it must not return (it exits), and if it does, the default ending
// follows.
using FatalHandler = void (*)(const char* message);
void set_fatal_handler(FatalHandler handler);

#endif
