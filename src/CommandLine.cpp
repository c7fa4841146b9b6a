#include "CommandLine.h"

#include <cstdio>
#include <cstring>

#include "build_config.h"

bool is_option(const std::string& arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

bool answered_help_or_version(int argc, char** argv, const char* program, const char* usage, int& status)
{
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0)
        std::fputs(usage, stdout);
    else if (std::strcmp(argv[1], "--version") == 0)
        std::printf("%s %s\n", program, DISCS_VERSION);
    else
        return false;
    status = 0;
    return true;
}

int bad_command_line(const std::string& problem, const char* usage)
{
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
    std::fputs(usage, stderr);
    return EXIT_BAD_COMMAND_LINE;
}

GameCommandLine parse_game_command_line(int argc, const char* const* argv)
{
    GameCommandLine line;
    bool options_ended = false;
    for (int i = 1; i < argc && line.problem.empty(); ++i) {
        std::string arg = argv[i];
        if (!options_ended && arg == "--")
            options_ended = true;
        else if (!options_ended && is_option(arg))
            line.problem = "unknown option " + arg;
        else if (arg.empty())
            line.problem = "an empty file name";
        else if (!line.replay.empty())
            line.problem = "more than one file";
        else
            line.replay = arg;
    }
    return line;
}
