/*
 * Turns the board's command line into BoardOptions and describes the same options for --help. One
 * table pairs each option's help text with a function that checks its value and stores it, and
 * both the parser and the manual read from it. parse_board_options walks the arguments from left
 * to right, looks each up in the table and stops at the first it cannot take, returning the
 * problem as text. Fields set before that stay set, so the options are of use only when the
 * returned text is empty.
 */
#include "options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int MAX_PORT = 65535;
constexpr int MAX_COUNT = 1000000;
constexpr int MAX_RENDER_WORKERS = 64;
constexpr int MAX_CONNECTIONS = 1000000;

// A whole decimal number from least to most, both included; a sign, a blank or an empty text is
// refused. Seven digits at most keep std::atoi within an int and still allow the largest limit,
// 1000000. value is written before the range is tested, so it changes even when the number is out
// of range.
bool parse_count(const std::string& text, int least, int most, int& value)
{
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::atoi(text.c_str());
    return value >= least && value <= most;
}

// HOST:PORT, with an IPv6 host in brackets.
bool parse_listen(const std::string& text, BoardOptions& options)
{
    // The last colon parts host from port, since an IPv6 host has colons of its own: [::1]:8080
    // gives ::1 and 8080. A bare [::1] is split inside its brackets, and 1] then fails as a port.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    options.host = host;
    return parse_count(text.substr(colon + 1), 1, MAX_PORT, options.port);
}

// Bytes, or with K, M, G or T for units of 1024 of the one before.
bool parse_size(const std::string& text, std::uint64_t& value)
{
    constexpr std::size_t MOST_DIGITS = 12;
    const std::string units = "KMGT";
    // With digits alone the search gives npos, which std::min turns into the text's length, so
    // that unit comes out empty.
    std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    std::string unit = text.substr(digits);
    if (digits == 0 || digits > MOST_DIGITS || unit.size() > 1
        || (unit.size() == 1 && units.find(unit[0]) == std::string::npos))
        return false;
    value = std::stoull(text.substr(0, digits));
    // The place in units gives the shift: K is at 0 and shifts by 10, G is at 2 and shifts by 30,
    // so 2G becomes 2147483648.
    if (!unit.empty())
        value <<= 10 * (units.find(unit[0]) + 1);
    return value > 0;
}

// An empty value is refused, because an empty db or renderer already means the default, which is
// had by leaving the option out.
bool take_text(const std::string& value, std::string& into)
{
    into = value;
    return !value.empty();
}

// inet_pton serves only to check the text, which is kept as it was written; the buffer fits the 16
// bytes of IPv6 and so the 4 of IPv4. Each call adds to the list, so the option may be repeated.
bool take_address(const std::string& value, std::vector<std::string>& into)
{
    unsigned char bytes[sizeof(in6_addr)];
    if (inet_pton(AF_INET, value.c_str(), bytes) != 1 && inet_pton(AF_INET6, value.c_str(), bytes) != 1)
        return false;
    into.push_back(value);
    return true;
}

// An option of the board: what --help says of it, and what it sets.
struct BoardOption {
    OptionText text;
    // False refuses the value. This is a plain function pointer, so the table's lambdas can
    // capture nothing.
    bool (*take)(const std::string& value, BoardOptions& options);
};

// The order here is the order of the manual's options. An empty argument name, as for
// --render-only, marks an option that takes no value. The defaults in brackets are written by hand
// and have to follow those of BoardOptions.
const BoardOption BOARD_OPTIONS[] = {
    {{"--listen", "HOST:PORT", "where to serve (127.0.0.1:8080)"},
     [](const std::string& v, BoardOptions& o) { return parse_listen(v, o); }},
    {{"--db", "FILE|URL", "an SQLite database file, or postgresql://... for PostgreSQL (board.sqlite in the data "
                          "folder)"},
     [](const std::string& v, BoardOptions& o) { return take_text(v, o.db); }},
    {{"--data", "FOLDER", "the folder of the videos and of the default database (board-data)"},
     [](const std::string& v, BoardOptions& o) { return take_text(v, o.data); }},
    {{"--rate-limit", "N", "the submissions an address may make a minute; 0 for no limit (10)"},
     [](const std::string& v, BoardOptions& o) { return parse_count(v, 0, MAX_COUNT, o.rate_limit); }},
    {{"--moderator-token", "FILE", "the file whose first line (without the blanks around it) is the token that may "
                                   "remove runs"},
     [](const std::string& v, BoardOptions& o) { return take_text(v, o.moderator_token_file); }},
    {{"--render-workers", "N", "videos this process renders at once; 0 leaves them to other boards on the database (2)"},
     [](const std::string& v, BoardOptions& o) { return parse_count(v, 0, MAX_RENDER_WORKERS, o.render_workers); }},
    {{"--render-queue", "N", "videos waiting to be rendered, across every board on the database, before a request is "
                             "told to come back (8)"},
     [](const std::string& v, BoardOptions& o) { return parse_count(v, 0, MAX_COUNT, o.render_queue); }},
    {{"--renderer", "PROGRAM", "the replay tool that renders the videos (discs-replay beside this program, or the "
                               "game's)"},
     [](const std::string& v, BoardOptions& o) { return take_text(v, o.renderer); }},
    {{"--video-cache", "SIZE", "the most the videos in the folder may take on disk, whichever board made them, "
                               "in bytes or with K, M, G (2G); past it the videos watched longest ago are "
                               "removed, and made again when asked for"},
     [](const std::string& v, BoardOptions& o) { return parse_size(v, o.video_cache); }},
    {{"--max-connections", "N", "connections held open at once; past it the one idle longest is closed (10000)"},
     [](const std::string& v, BoardOptions& o) { return parse_count(v, 1, MAX_CONNECTIONS, o.max_connections); }},
    {{"--check-queue", "N", "submissions waiting to be checked, beyond one being checked on each core, before a "
                            "submission is told to come back (64)"},
     [](const std::string& v, BoardOptions& o) { return parse_count(v, 0, MAX_COUNT, o.check_queue); }},
    {{"--render-only", "", "render the videos the boards on the database ask for, and serve only /healthz and /metrics"},
     [](const std::string&, BoardOptions& o) { return o.render_only = true; }},
    {{"--trusted-proxy", "ADDR", "a reverse proxy's address (again for each): the client of a request from it is the "
                                 "last address of X-Forwarded-For that is no such proxy, for the rate limit, the "
                                 "run's address and the log"},
     [](const std::string& v, BoardOptions& o) { return take_address(v, o.trusted_proxies); }},
};

Manual make_board_manual()
{
    Manual manual;
    manual.program = "discs-board";
    // Written by hand, unlike the option list made from the table below, so a new option has to be
    // added here too.
    manual.synopsis = {"[--listen HOST:PORT] [--db FILE|URL] [--data FOLDER] [--rate-limit N] "
                       "[--moderator-token FILE] [--render-workers N] [--render-queue N] [--renderer PROGRAM] "
                       "[--video-cache SIZE] [--max-connections N] [--check-queue N] [--render-only] "
                       "[--trusted-proxy ADDR]...",
                       "--help | --version"};
    manual.summary = "The scoreboard: takes a replay file only once the game's rules have played it back to its "
                     "stored score, ranks the runs and shows them with their videos on a web page.";
    for (const BoardOption& option : BOARD_OPTIONS)
        manual.options.push_back(option.text);
    manual.files = {
        {"FOLDER/board.sqlite", "the runs, unless --db names another database"},
        {"FOLDER/videos/", "the runs' videos, rendered on first request and kept up to --video-cache"},
    };
    manual.statuses = {
        {0, "stopped by SIGTERM or SIGINT; --help, --version"},
        {EXIT_CANNOT_START, "it cannot start: a folder, database file, address or token it cannot have"},
        {EXIT_BAD_COMMAND_LINE, "a command line it does not understand"},
    };
    return manual;
}

} // namespace

const Manual& board_manual()
{
    // Made on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const Manual manual = make_board_manual();
    return manual;
}

std::string parse_board_options(int argc, char** argv, BoardOptions& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const BoardOption* option = nullptr;
        for (const BoardOption& candidate : BOARD_OPTIONS)
            if (arg == candidate.text.name)
                option = &candidate;
        if (!option)
            return "unknown option " + arg;
        if (!option->text.argument[0]) {
            // The result is not looked at, since an option without a value has nothing to refuse.
            option->take({}, options);
            continue;
        }
        if (i + 1 >= argc)
            return arg + " needs a value";
        // ++i steps onto the value, so the message can name it and the loop goes on after it. The
        // next argument is taken whatever it looks like: --db --data makes --data the database.
        if (!option->take(argv[++i], options))
            return "bad value for " + arg + ": " + argv[i];
    }
    return {};
}
