#ifndef DISCS_BOARD_JSON_H
#define DISCS_BOARD_JSON_H

// The board's answers are small JSON objects written by hand: a text is
// quoted with every character that could end a string or a markup element
// escaped, so that an answer pasted into a page stays text.

#include <string>

std::string json_string(const std::string& text);

// An answer {"error": "..."} for the client.
std::string json_error(const std::string& message);

#endif
