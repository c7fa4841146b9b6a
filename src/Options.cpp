/*
 * Turns the command line into an Options in one pass from left to right. Each argument either
 * fills a field or ends the pass with a problem, and fields filled before that point keep their
 * values. The problem string must come in empty, because take_replay() judges its success by that.
 * A repeated --scale or --board overrides the earlier one, while a second file is refused.
 */
#include "Options.h"

#include <cerrno>
#include <cstdlib>

#include "CommandLine.h"
#include "platform/board_client.h"
#include "platform/scaling.h"

namespace {

constexpr const char* SCALE_OPTION = "--scale";
constexpr const char* FULL_SCREEN_OPTION = "--fullscreen";
constexpr const char* MUTE_OPTION = "--mute";
constexpr const char* CHALLENGE_OPTION = "--challenge";
constexpr const char* BOARD_OPTION = "--board";
constexpr const char* OPTIONS_END = "--";

std::string scale_wanted()
{
    return std::string(SCALE_OPTION) + " needs a whole number from 1 to " + std::to_string(MAX_WINDOW_SCALE);
}

// The one file of the command line, to play or to challenge.
bool take_replay(const std::string& argument, std::string& file, Options& options, std::string& problem)
{
    // Both fields are looked at, whichever of them file refers to, so a file to play and a file to
    // race exclude each other: "a.rep --challenge b.rep" fails at b.rep.
    if (argument.empty())
        problem = "an empty file name";
    else if (!options.replay.empty() || !options.challenge.empty())
        problem = "more than one file";
    else
        file = argument;
    return problem.empty();
}

// An option's value, from "--name=value" or the argument after "--name";
// false when the argument is neither.
bool option_value(const char* name, int argc, const char* const* argv, int& i, std::string& value)
{
    const std::string argument = argv[i];
    const std::string joined = std::string(name) + "=";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // "--scale=3" gives "3". In the separate form ++i moves the caller's loop past the value,
    // which would otherwise be read again as a file. A name at the end of the line gives an empty
    // value, which parse_scale() and take_replay() refuse.
    if (argument.rfind(joined, 0) == 0)
        value = argument.substr(joined.size());
    else if (argument == name)
        value = i + 1 < argc ? argv[++i] : "";
    else
        return false;
    return true;
}

} // namespace

bool parse_scale(const std::string& text, int& scale)
{
    // strtol() alone would take "+3", " 3" or "3x"; letting only digits through refuses them all.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    // More digits than a long can hold show only in errno, which is why it is cleared first.
    // Leading zeros are accepted, so "007" gives 7.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (errno != 0 || value < 1 || value > MAX_WINDOW_SCALE)
        return false;
    scale = static_cast<int>(value);
    return true;
}

bool parse_options(int argc, const char* const* argv, Options& options, std::string& problem)
{
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string value;
        // Once "--" has been seen, even "--mute" is taken as a file name.
        if (options_ended || !is_option(argument)) {
            if (!take_replay(argument, options.replay, options, problem))
                return false;
        } else if (argument == OPTIONS_END) {
            options_ended = true;
        } else if (argument == FULL_SCREEN_OPTION) {
            options.full_screen = true;
        } else if (argument == MUTE_OPTION) {
            options.mute = true;
        } else if (option_value(SCALE_OPTION, argc, argv, i, value)) {
            if (!parse_scale(value, options.scale)) {
                problem = scale_wanted();
                return false;
            }
        } else if (option_value(BOARD_OPTION, argc, argv, i, value)) {
            if (!valid_board_url(value)) {
                problem = std::string(BOARD_OPTION) + " needs an http:// or https:// address";
                return false;
            }
            options.board = value;
        } else if (option_value(CHALLENGE_OPTION, argc, argv, i, value)) {
            if (!take_replay(value, options.challenge, options, problem))
                return false;
        } else {
            problem = "unknown option " + argument;
            return false;
        }
    }
    return true;
}
