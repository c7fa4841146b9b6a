#include "Options.h"

#include <cerrno>
#include <cstdlib>

#include "CommandLine.h"
#include "platform/board_client.h"
#include "platform/scaling.h"

namespace {

constexpr const char* SCALE_OPTION = "--scale";
constexpr const char* FULL_SCREEN_OPTION = "--fullscreen";
constexpr const char* BOARD_OPTION = "--board";
constexpr const char* OPTIONS_END = "--";

std::string scale_wanted()
{
    return std::string(SCALE_OPTION) + " needs a whole number from 1 to " + std::to_string(MAX_WINDOW_SCALE);
}

bool take_replay(const std::string& argument, Options& options, std::string& problem)
{
    if (argument.empty())
        problem = "an empty file name";
    else if (!options.replay.empty())
        problem = "more than one file";
    else
        options.replay = argument;
    return problem.empty();
}

} // namespace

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

bool parse_options(int argc, const char* const* argv, Options& options, std::string& problem)
{
    const std::string scale_prefix = std::string(SCALE_OPTION) + "=";
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options_ended || !is_option(argument)) {
            if (!take_replay(argument, options, problem))
                return false;
        } else if (argument == OPTIONS_END) {
            options_ended = true;
        } else if (argument == FULL_SCREEN_OPTION) {
            options.full_screen = true;
        } else if (argument == BOARD_OPTION) {
            options.board = i + 1 < argc ? argv[++i] : "";
            if (!valid_board_url(options.board)) {
                problem = std::string(BOARD_OPTION) + " needs an http:// or https:// address";
                return false;
            }
        } else if (argument == SCALE_OPTION || argument.rfind(scale_prefix, 0) == 0) {
            const bool separate = argument == SCALE_OPTION;
            const char* value = separate ? (i + 1 < argc ? argv[++i] : "") : argv[i] + scale_prefix.size();
            if (!parse_scale(value, options.scale)) {
                problem = scale_wanted();
                return false;
            }
        } else {
            problem = "unknown option " + argument;
            return false;
        }
    }
    return true;
}
