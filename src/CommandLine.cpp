/*
 * Shared handling of --help, --version and command lines that are not understood.
 */
#include "CommandLine.h"

#include <cstdio>
#include <cstring>

#include "build_config.h"

bool is_option(const std::string& arg)
{
    // A lone "-" is not an option, and neither is an empty argument.
    return arg.size() > 1 && arg[0] == '-';
}

bool answered_help_or_version(int argc, char** argv, const char* program, const char* usage, int& status)
{
    // Exactly one argument after the program's name; status is left untouched whenever the answer
    // is false.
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
