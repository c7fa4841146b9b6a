#ifndef DISCS_BOARD_JSON_H
#define DISCS_BOARD_JSON_H

// The board's answers are JSON objects made with nlohmann-json, the game's
// own JSON library, their fields in the order they are written. A text
// that is no UTF-8 is sent with U+FFFD in place of its bad bytes rather
// than failing the answer, and every character that could start or end a
// markup element is escaped, so that an answer pasted into a page stays
// text.

#include <nlohmann/json.hpp>

#include <string>

using Json = nlohmann::ordered_json;

std::string json_text(const Json& value);

// An answer {"error": "..."} for the client.
Json json_error(const std::string& message);

#endif
