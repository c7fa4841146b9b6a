/*
 * Checks the scale and the board address a player wrote; a refused scale leaves the caller's value
 * untouched.
 */
#include "files/player_choices.h"

#include <cerrno>
#include <cstdlib>

bool parse_scale(const std::string& text, int& scale)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || value < 1 || value > MAX_WINDOW_SCALE)
        return false;
    scale = static_cast<int>(value);
    return true;
}

bool valid_board_url(const std::string& url)
{
    bool scheme = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    return scheme && url.find_first_of(" \t\r\n") == std::string::npos && url.size() > std::string("https://").size()
           && url.size() <= MAX_BOARD_URL;
}
