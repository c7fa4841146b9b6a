// manual_page: each program's own description of itself (src/system/command_line.h)
// as its manual page's lists and as the README's tables.
//
//   manual_page man PROGRAM TEMPLATE OUT   the page: TEMPLATE with each line
//                                          .\" %SECTION% replaced by that
//                                          section, written to OUT
//   manual_page markdown PROGRAM           the README's tables, one after
//                                          another, a blank line apart

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "system/command_line.h"
#include "game/options.h"
#include "options.h"
#include "replay_manual.h"

namespace {

// Renders one program's Manual in one of two notations: roff for the page, markdown for the
// tables. For a page, sections() builds the body of each section as text, and write_page() copies
// the template and swaps its marker lines for them. For the README, write_tables() prints straight
// to standard output. Both take their options from every_option() and option_usage(), so the two
// outputs list the same ones, but each has its own escaping: roff() for the page, cell() for the
// option table.
constexpr int EXIT_USAGE = 2;
// Spelt out, this is the five characters .\" % and so a roff comment: a template still formats
// with its markers unreplaced.
constexpr const char* SECTION_MARK = ".\\\" %";

// Null for a name that matches no manual, which main() answers with the usage message.
const Manual* manual_of(const std::string& program)
{
    if (program == game_manual().program)
        return &game_manual();
    if (program == replay_tool_manual().program)
        return &replay_tool_manual();
    if (program == board_manual().program)
        return &board_manual();
    return nullptr;
}

// Needs at least one capital and no small letter; digits and punctuation count neither way. "N"
// passes, "--from" fails on its small letters, and "..." fails for want of a capital.
bool is_argument_word(const std::string& word)
{
    bool letters = false;
    for (char c : word) {
        if (c >= 'a' && c <= 'z')
            return false;
        letters |= c >= 'A' && c <= 'Z';
    }
    return letters;
}

// Text as roff reads it literally: hyphens as minus signs (options), no
// backslash taken for an escape.
std::string roff(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Words in capitals, what the player fills in, in italics.
std::string roff_usage(const std::string& usage)
{
    std::istringstream words(usage);
    std::string out;
    for (std::string word; words >> word;) {
        // Brackets and bars around a word stay outside the italics: "K]" has the core "K" and
        // comes out as \fIK\fR]. A word of nothing else, such as a lone "|", has an empty core,
        // which is no argument word, so it is copied whole.
        std::size_t start = word.find_first_not_of("[|");
        std::size_t end = word.find_last_not_of("]|");
        std::string core = start == std::string::npos ? "" : word.substr(start, end - start + 1);
        if (!out.empty())
            out += " ";
        if (is_argument_word(core))
            out += roff(word.substr(0, start)) + "\\fI" + core + "\\fR" + roff(word.substr(end + 1));
        else
            out += roff(word);
    }
    return out;
}

// Lines of roff for a sentence from the tables: a capital first, a full
// stop last.
std::string sentence(const std::string& text)
{
    // Escaped before the capital is set, so text that starts with an option now starts with a
    // backslash and is left alone. Empty text gives a bare newline, with no full stop.
    std::string out = roff(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out + (out.empty() || out.back() == '.' ? "" : ".") + "\n";
}

std::map<std::string, std::string> sections(const Manual& manual)
{
    std::map<std::string, std::string> out;
    // References into a std::map survive later insertions, so each stays good while the next keys
    // are added. The keys are the names a template may put between its % signs. Each exists even
    // when its list is empty, so its marker then gives a bare heading and not an error.
    std::string& synopsis = out["SYNOPSIS"];
    for (const std::string& usage : manual.synopsis)
        synopsis += std::string(synopsis.empty() ? "" : ".br\n") + ".B " + roff(manual.program) + "\n" +
                    roff_usage(usage) + "\n";
    std::string& options = out["OPTIONS"];
    // .TP takes the next line as the tag and what follows as the indented text, so the usage must
    // be one line and come before the sentence.
    for (const OptionText& option : every_option(manual))
        options += ".TP\n.B " + roff_usage(option_usage(option)) + "\n" + sentence(option.help);
    std::string& keys = out["CONTROLS"];
    for (const KeyText& key : manual.keys)
        keys += ".TP\n" + roff(key.where) + ": \\fB" + roff(key.keys) + "\\fR\n" + sentence(key.what);
    std::string& files = out["FILES"];
    for (const FileText& file : manual.files)
        files += ".TP\n.I " + roff(file.path) + "\n" + sentence(file.what);
    std::string& statuses = out["EXIT STATUS"];
    for (const StatusText& status : manual.statuses)
        statuses += ".TP\n" + std::to_string(status.status) + "\n" + sentence(status.when);
    return out;
}

int write_page(const Manual& manual, const char* template_path, const char* out_path)
{
    std::ifstream in(template_path);
    // The page is gathered in memory and OUT opened only after the loop, so an unknown section
    // leaves an earlier page untouched.
    std::ostringstream page;
    const std::map<std::string, std::string> parts = sections(manual);
    for (std::string line; std::getline(in, line);) {
        const std::string mark = SECTION_MARK;
        // The length test keeps the mark's own % from passing as the closing one. For .\" %FILES%,
        // 11 characters long, the name is the 5 characters from position 5.
        if (line.rfind(mark, 0) == 0 && line.size() > mark.size() && line.back() == '%') {
            const std::string name = line.substr(mark.size(), line.size() - mark.size() - 1);
            auto part = parts.find(name);
            if (part == parts.end()) {
                std::fprintf(stderr, "%s: no section %s\n", template_path, name.c_str());
                return EXIT_USAGE;
            }
            // The heading comes from here, so the template must not write its own above the
            // marker.
            page << ".SH " << name << "\n" << part->second;
        } else {
            page << line << "\n";
        }
    }
    std::ofstream out(out_path);
    out << page.str();
    // A template that could not be opened fails without reaching end of file, so it is told apart
    // from an empty one.
    return in.eof() && out ? 0 : EXIT_USAGE;
}

// A table's cell: a bar inside it would end the cell.
std::string cell(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

void write_tables(const Manual& manual)
{
    // A program without keys gets neither this table nor the blank line after it.
    if (!manual.keys.empty()) {
        std::cout << "| Where | Key | What it does |\n| --- | --- | --- |\n";
        for (const KeyText& key : manual.keys)
            std::cout << "| " << key.where << " | " << key.keys << " | " << key.what << " |\n";
        std::cout << "\n";
    }
    std::cout << "| Option | What it does |\n| --- | --- |\n";
    // Markdown tables are split into cells before code spans are read, so a bar needs its
    // backslash even between backticks.
    for (const OptionText& option : every_option(manual))
        std::cout << "| `" << cell(option_usage(option)) << "` | " << cell(option.help) << " |\n";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    const Manual* manual = argc > 2 ? manual_of(argv[2]) : nullptr;
    // The count includes the program's own name, and a surplus argument is refused as a missing
    // one is.
    if (manual && command == "man" && argc == 5)
        return write_page(*manual, argv[3], argv[4]);
    if (manual && command == "markdown" && argc == 3) {
        write_tables(*manual);
        return 0;
    }
    std::fprintf(stderr, "usage: manual_page man PROGRAM TEMPLATE OUT | markdown PROGRAM\n");
    return EXIT_USAGE;
}
