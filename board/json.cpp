#include "json.h"

#include <cstdio>
#include <cstring>

#include "rules/board_protocol.h"

namespace {

bool needs_code(unsigned char c)
{
    return c < 0x20 || c == 0x7f || std::strchr("<>&'", c) != nullptr;
}

} // namespace

std::string json_string(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c != 0 && !needs_code(c)) {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string json_error(const std::string& message)
{
    return "{" + json_string(board_field::ERROR) + ":" + json_string(message) + "}";
}
