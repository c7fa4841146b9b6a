#ifndef DISCS_COMMAND_LINE_H
#define DISCS_COMMAND_LINE_H

// What the command lines of the game and its tools have in common: --help
// prints the usage to standard output and --version the program's name and
// version, both with status 0; a command line that is not understood prints
// what is wrong with it and the usage to standard error, with status 2.

#include <string>

constexpr int EXIT_BAD_COMMAND_LINE = 2;

// Whether arg is an option rather than a file name.
bool is_option(const std::string& arg);

// For a command line of --help or --version alone: prints and gives the
// status in status; false for any other command line.
bool answered_help_or_version(int argc, char** argv, const char* program, const char* usage, int& status);

// Prints the problem (when there is one) and the usage to standard error;
// returns EXIT_BAD_COMMAND_LINE.
int bad_command_line(const std::string& problem, const char* usage);

#endif
