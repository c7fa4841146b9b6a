#ifndef DISCS_OPTIONS_H
#define DISCS_OPTIONS_H

// The game's options: what a player can ask for at the start.

#include <string>

#include "platform/window.h"

struct Options {
    // FITTING_SCALE when the command line does not ask for one.
    int scale = FITTING_SCALE;
    bool full_screen = false;
    // A replay file to play once instead of the title screen; empty for none.
    std::string replay;
    // A replay file whose game to race, live, instead of the title screen;
    // empty for none.
    std::string challenge;
    // The music off from the start, and remembered so.
    bool mute = false;
    // The scoreboard to send games to, remembered; empty when not given.
    std::string board;
};

// Reads the arguments after the program's name (--scale N or --scale=N,
// --fullscreen, --mute, --board URL, and one replay file, to play or, after --challenge
// or --challenge=, to race; "--" ends the options, so that any file name can
// follow); false, with problem naming the argument at fault, for a command
// line it cannot read.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& problem);

// A scale a player wrote: a whole number from 1 to MAX_WINDOW_SCALE and
// nothing else; false for anything else.
bool parse_scale(const std::string& text, int& scale);

#endif
