#ifndef DISCS_GAME_OPTIONS_H
#define DISCS_GAME_OPTIONS_H

// The game's options: what a player can ask for at the start, and the
// game's manual (system/command_line.h), whose options are the ones read here.

#include <string>

#include "system/command_line.h"
#include "platform/window.h"

// discs FILE with a file that cannot be played.
constexpr int EXIT_CANNOT_PLAY = 2;
// What --board takes for no board at all.
constexpr const char* NO_BOARD = "none";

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
    // --board none: the remembered scoreboard forgotten.
    bool forget_board = false;
};

// Reads the arguments after the program's name (the manual's options, an
// option's value after it or after "=", and one replay file; "--" ends the
// options, so that any file name can follow); false, with problem naming
// the argument at fault, for a command line it cannot read.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& problem);

// What the game tells a player about itself: --help, discs(6), the README.
const Manual& game_manual();

#endif
