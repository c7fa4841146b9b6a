#include "json.h"

#include <cstdio>

#include "rules/board_protocol.h"

namespace {

// Outside its strings a JSON text holds none of these characters, so each
// one of them in the text is in a string and its escape means the same.
constexpr const char* MARKUP = "<>&'";

} // namespace

std::string json_text(const Json& value)
{
    const std::string plain = value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    std::string out;
    out.reserve(plain.size());
    for (std::size_t from = 0;;) {
        const std::size_t markup = plain.find_first_of(MARKUP, from);
        out.append(plain, from, markup - from);
        if (markup == std::string::npos)
            return out;
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(plain[markup]));
        out += escaped;
        from = markup + 1;
    }
}

Json json_error(const std::string& message)
{
    return Json{{board_field::ERROR, message}};
}
