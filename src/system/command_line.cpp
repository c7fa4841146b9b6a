/*
 * Turns a Manual into the --help page and answers the command lines that need no more than text.
 * help_text() builds the page as one string, sending its columned sections through entry(), which
 * leaves the line breaking to wrapped(). answered_help_or_version() prints the page or the
 * version, and bad_command_line() prints a complaint. Neither ends the program: each hands its
 * caller the exit status to use.
 */
#include "system/command_line.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "build_config.h"

namespace {

// --help as most programs also take it.
constexpr const char* SHORT_HELP = "-h";

constexpr std::size_t HELP_WIDTH = 79;
constexpr std::size_t OPTION_COLUMN = 18;
constexpr const char* INDENT = "  ";

// Words of text in lines no wider than width, each after lead (the first
// line's, then the others').
std::string wrapped(const std::string& text, const std::string& first_lead, const std::string& lead)
{
    // Reading by >> splits at any white space, so line breaks and runs of spaces in text come out
    // as single spaces.
    std::istringstream words(text);
    std::string out;
    std::string line = first_lead;
    bool empty = true;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word: a line of 74 still takes a word of four (79), but
        // not one of five. A word alone after its lead is never broken, so a very long one
        // overruns the width.
        if (!empty && line.size() + 1 + word.size() > HELP_WIDTH) {
            out += line + "\n";
            line = lead;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    return out + line + "\n";
}

// A column of names, and the text beside it wrapped under itself.
std::string entry(const std::string& name, const std::string& text)
{
    std::string lead = INDENT + name;
    const std::string under(OPTION_COLUMN, ' ');
    // At least one space must part name and text: with the indent of 2, a name of 15 still fits
    // beside its text, and one of 16 gets a line of its own.
    if (lead.size() + 1 > OPTION_COLUMN)
        return lead + "\n" + wrapped(text, under, under);
    return wrapped(text, lead + std::string(OPTION_COLUMN - lead.size(), ' '), under);
}

} // namespace

const OptionText HELP_OPTION = {"--help", "", "show the help and exit (-h too)"};
const OptionText VERSION_OPTION = {"--version", "", "show the version and exit"};

std::string option_usage(const OptionText& option)
{
    // The first character is read unchecked, so an option on its own needs "" as its argument, not
    // null.
    return option.argument[0] ? std::string(option.name) + " " + option.argument : option.name;
}

std::vector<OptionText> every_option(const Manual& manual)
{
    std::vector<OptionText> options = manual.options;
    options.push_back(HELP_OPTION);
    options.push_back(VERSION_OPTION);
    return options;
}

std::string help_text(const Manual& manual)
{
    std::string text;
    for (std::size_t i = 0; i < manual.synopsis.size(); ++i) {
        // Both leads are seven characters, so the program's name lines up under itself from one
        // way to the next.
        const std::string start = std::string(i == 0 ? "usage: " : "       ") + manual.program + " ";
        text += wrapped(manual.synopsis[i], start, std::string(start.size(), ' '));
    }
    text += "\n" + wrapped(manual.summary, "", "");
    text += "\nOptions:\n";
    for (const OptionText& option : every_option(manual))
        text += entry(option_usage(option), option.help);
    if (!manual.keys.empty()) {
        text += "\nKeys:\n";
        for (const KeyText& key : manual.keys)
            text += entry(key.keys, std::string(key.where) + ": " + key.what);
    }
    text += "\nFiles:\n";
    for (const FileText& file : manual.files)
        text += INDENT + file.path + "\n" + wrapped(file.what, std::string(OPTION_COLUMN, ' '), std::string(OPTION_COLUMN, ' '));
    text += "\nExit status:\n";
    for (const StatusText& status : manual.statuses)
        text += entry(std::to_string(status.status), status.when);
    return text;
}

bool is_option(const std::string& arg)
{
    // A lone "-" counts as a file name.
    return arg.size() > 1 && arg[0] == '-';
}

bool answered_help_or_version(int argc, char** argv, const Manual& manual, int& status)
{
    // argc counts the program's name too, so 2 means one argument. On false, status is left
    // untouched.
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], HELP_OPTION.name) == 0 || std::strcmp(argv[1], SHORT_HELP) == 0)
        std::fputs(help_text(manual).c_str(), stdout);
    else if (std::strcmp(argv[1], VERSION_OPTION.name) == 0)
        std::printf("%s %s\n", manual.program, DISCS_VERSION);
    else
        return false;
    status = 0;
    return true;
}

int bad_command_line(const char* program, const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\nTry '%s %s'.\n", program, problem.c_str(), program, HELP_OPTION.name);
    return EXIT_BAD_COMMAND_LINE;
}
