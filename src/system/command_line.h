#ifndef DISCS_SYSTEM_COMMAND_LINE_H
#define DISCS_SYSTEM_COMMAND_LINE_H

// What the command lines of the game and its tools have in common, and the
// one description of each program a player reads: its usage, options, keys,
// files and exit statuses, written once as a Manual and shown from there by
// --help, the manual pages (tools/manual) and the README's tables (checked
// against it by a test).
//
// --help (or -h) prints the help to standard output and --version the program's
// name and version, both with status 0; a command line that is not
// understood gets one line saying what is wrong with it and a pointer to
// --help on standard error, with status 2.

#include <string>
#include <vector>

constexpr int EXIT_BAD_COMMAND_LINE = 2;

struct OptionText {
    const char* name;
    // What follows the option ("N"); empty for an option on its own.
    const char* argument;
    const char* help;
};

struct KeyText {
    const char* where;
    const char* keys;
    const char* what;
};

struct FileText {
    std::string path;
    std::string what;
};

struct StatusText {
    int status;
    const char* when;
};

struct Manual {
    const char* program;
    // The ways to start it, after its name; words in capitals are what the
    // player fills in.
    std::vector<std::string> synopsis;
    // What it does, a paragraph for --help.
    std::string summary;
    std::vector<OptionText> options;
    std::vector<KeyText> keys;
    std::vector<FileText> files;
    std::vector<StatusText> statuses;
};

// --help and --version, which every program has; after a manual's own.
extern const OptionText HELP_OPTION;
extern const OptionText VERSION_OPTION;

// The option as a command line has it: "--scale N".
std::string option_usage(const OptionText& option);

// A manual's options and the two every program has.
std::vector<OptionText> every_option(const Manual& manual);

// What --help prints.
std::string help_text(const Manual& manual);

// Whether arg is an option rather than a file name.
bool is_option(const std::string& arg);

// For a command line of --help or --version alone: prints and gives the
// status in status; false for any other command line.
bool answered_help_or_version(int argc, char** argv, const Manual& manual, int& status);

// Prints the problem, named by the program, and where the help is, to
// standard error; returns EXIT_BAD_COMMAND_LINE.
int bad_command_line(const char* program, const std::string& problem);

#endif
