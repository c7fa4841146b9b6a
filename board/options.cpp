#include "options.h"

#include <cstdlib>
#include <functional>
#include <map>

namespace {

constexpr int MAX_PORT = 65535;
constexpr int MAX_COUNT = 1000000;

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
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    std::string host = text.substr(0, colon);
    if (host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    options.host = host;
    return parse_count(text.substr(colon + 1), 1, MAX_PORT, options.port);
}

} // namespace

const char* board_usage()
{
    return "usage: discs-board [--listen HOST:PORT] [--db FILE | --db postgresql://...] [--data FOLDER]\n"
           "                   [--rate-limit N] [--moderator-token FILE] [--render-workers N]\n"
           "                   [--render-queue N] [--renderer PROGRAM]\n"
           "\n"
           "The scoreboard: takes replay files that play back to their stored score,\n"
           "ranks them and shows them with their videos on a web page.\n"
           "  --listen HOST:PORT      where to serve (127.0.0.1:8080)\n"
           "  --db FILE               an SQLite database (board.sqlite in the data folder)\n"
           "  --db postgresql://...   a PostgreSQL database instead\n"
           "  --data FOLDER           the videos, and the default database (board-data)\n"
           "  --rate-limit N          submissions an address may make a minute; 0: no limit (10)\n"
           "  --moderator-token FILE  the token that may remove runs (DELETE /api/runs/ID)\n"
           "  --render-workers N      videos rendered at once (2)\n"
           "  --render-queue N        videos waiting to be rendered before 503 (8)\n"
           "  --renderer PROGRAM      the replay tool that renders (discs-replay beside this)\n";
}

std::string parse_board_options(int argc, char** argv, BoardOptions& options)
{
    using Setter = std::function<bool(const std::string&)>;
    const std::map<std::string, Setter> setters = {
        {"--listen", [&](const std::string& v) { return parse_listen(v, options); }},
        {"--db", [&](const std::string& v) { options.db = v; return !v.empty(); }},
        {"--data", [&](const std::string& v) { options.data = v; return !v.empty(); }},
        {"--rate-limit", [&](const std::string& v) { return parse_count(v, 0, MAX_COUNT, options.rate_limit); }},
        {"--moderator-token", [&](const std::string& v) { options.moderator_token_file = v; return !v.empty(); }},
        {"--render-workers", [&](const std::string& v) { return parse_count(v, 1, 64, options.render_workers); }},
        {"--render-queue", [&](const std::string& v) { return parse_count(v, 0, MAX_COUNT, options.render_queue); }},
        {"--renderer", [&](const std::string& v) { options.renderer = v; return !v.empty(); }},
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto setter = setters.find(arg);
        if (setter == setters.end())
            return "discs-board: unknown option " + arg;
        if (i + 1 >= argc)
            return "discs-board: " + arg + " needs a value";
        if (!setter->second(argv[++i]))
            return "discs-board: bad value for " + arg + ": " + argv[i];
    }
    return {};
}
