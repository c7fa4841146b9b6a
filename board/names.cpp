#include "names.h"

#include <cstddef>

namespace {

constexpr char32_t NO_CHARACTER = 0xFFFFFFFF;

// The code point starting at bytes[at], advancing at past it; NO_CHARACTER
// for anything that is not the shortest UTF-8 form of a scalar value.
char32_t next_code_point(const std::string& bytes, std::size_t& at)
{
    unsigned char lead = bytes[at++];
    if (lead < 0x80)
        return lead;
    int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (more < 0 || lead > 0xF4)
        return NO_CHARACTER;
    char32_t point = lead & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        if (at >= bytes.size() || (static_cast<unsigned char>(bytes[at]) & 0xC0) != 0x80)
            return NO_CHARACTER;
        point = point << 6 | (static_cast<unsigned char>(bytes[at++]) & 0x3F);
    }
    constexpr char32_t SHORTEST[] = {0, 0x80, 0x800, 0x10000};
    if (point < SHORTEST[more] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return NO_CHARACTER;
    return point;
}

bool printable(char32_t c)
{
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F);
    bool separator = c == 0x2028 || c == 0x2029;
    bool bidirectional = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
    bool noncharacter = (c & 0xFFFE) == 0xFFFE || (c >= 0xFDD0 && c <= 0xFDEF);
    return !control && !separator && !bidirectional && !noncharacter;
}

} // namespace

std::string name_problem(const std::string& name)
{
    if (name.empty())
        return "a name is needed";
    int characters = 0;
    bool only_spaces = true;
    for (std::size_t at = 0; at < name.size();) {
        char32_t c = next_code_point(name, at);
        if (c == NO_CHARACTER)
            return "the name is not UTF-8";
        if (!printable(c))
            return "the name holds a character that cannot be shown";
        only_spaces = only_spaces && c == ' ';
        ++characters;
    }
    if (characters > NAME_MAX_CHARACTERS)
        return "a name is at most " + std::to_string(NAME_MAX_CHARACTERS) + " characters";
    if (only_spaces)
        return "a name of spaces only shows nothing";
    return {};
}
