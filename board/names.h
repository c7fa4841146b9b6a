#ifndef DISCS_BOARD_NAMES_H
#define DISCS_BOARD_NAMES_H

// A player's name on the board: names are what they look like, by
// Unicode's own rules through ICU. A name is UTF-8, normalised to NFC
// before anything else, its blanks then folded as a page shows them (each
// run of spaces of any width one space, none at either end), and then 1 to
// NAME_MAX_CHARACTERS code points. It is
// refused when it holds a control, a line or paragraph separator, a
// surrogate, an unassigned code point or a noncharacter; any bidirectional
// control (which would reorder the table around it), a tag character, an
// interlinear annotation character or a byte-order mark; more than
// MAX_MARKS_ON_A_CHARACTER combining marks on one character (a stack that
// draws over the rows around it); or when nothing visible is left, every
// code point default-ignorable, white space, a mark without a base or a
// blank pattern.
//
// Two names whose confusable skeletons (UTS #39) are the same are the same
// name: "alice" and "аlice" with a Cyrillic а are one. The skeleton is made
// of the name without its default-ignorable code points, so that an
// invisible joiner makes no new name either, nor one between two spaces.

#include <string>

#include "rules/board_protocol.h"

constexpr int MAX_MARKS_ON_A_CHARACTER = 2;

struct PlayerName {
    // The name in NFC, its blanks folded, as the board keeps and shows it.
    std::string shown;
    // Its confusable skeleton: one for every name that looks the same.
    std::string skeleton;
    // Why the name cannot be taken; empty when it can.
    std::string problem;
};

// The name as the board takes it, or why it cannot.
PlayerName player_name(const std::string& sent);

#endif
