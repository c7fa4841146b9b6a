#ifndef DISCS_BOARD_NAMES_H
#define DISCS_BOARD_NAMES_H

// A player's name on the board: 1 to NAME_MAX_CHARACTERS characters of
// printable UTF-8, kept exactly as sent. Printable leaves out the control
// characters (C0, DEL, C1), the line and paragraph separators and the
// bidirectional controls, which would reorder or break the table around
// the name; surrogates, overlong forms and code points past U+10FFFF are no
// UTF-8 at all.

#include <string>

#include "rules/board_protocol.h"

// Why a name cannot be taken; empty when it can.
std::string name_problem(const std::string& name);

#endif
