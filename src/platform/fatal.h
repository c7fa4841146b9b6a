#ifndef DISCS_PLATFORM_FATAL_H
#define DISCS_PLATFORM_FATAL_H

// Ends the process after a failure the game cannot go on from: shows the
// message in the library's message box, shuts the library down and exits
// with status 1.
[[noreturn]] void fatal(const char* message);

// A problem the game goes on from, said on standard error.
void notice(const char* message);

// Programs that draw the game without a window (the replay renderer, the
// draw fuzzer) end otherwise: a handler set here runs instead of the message
// box; it must not return (it exits), and if it does, the default ending
// follows.
using FatalHandler = void (*)(const char* message);
void set_fatal_handler(FatalHandler handler);

#endif
