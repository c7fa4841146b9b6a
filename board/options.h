#ifndef DISCS_BOARD_OPTIONS_H
#define DISCS_BOARD_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "system/command_line.h"

struct BoardOptions {
    std::string host = "127.0.0.1";
    int port = 8080;
    // Empty: board.sqlite in the data folder.
    std::string db;
    // The render cache; the default database file too.
    std::string data = "board-data";
    int rate_limit = 10;
    std::string moderator_token_file;
    int render_workers = 2;
    int render_queue = 8;
    // Empty: discs-replay beside this program, or where the game's
    // package or install puts it.
    std::string renderer;
    // The render cache's size, in bytes.
    std::uint64_t video_cache = 2ull << 30;
    int max_connections = 10000;
    // Submissions waiting for a check beyond those being checked.
    int check_queue = 64;
    // Renders the videos other boards on the database ask for, and serves
    // nothing but its health.
    bool render_only = false;
    // The proxies whose X-Forwarded-For names the client.
    std::vector<std::string> trusted_proxies;
};

// The board cannot start: a folder, database file, address or token it
// cannot have.
constexpr int EXIT_CANNOT_START = 1;

// What the board tells of itself: --help.
const Manual& board_manual();

// The options of a command line into options; the problem when it is not
// understood, empty when it is.
std::string parse_board_options(int argc, char** argv, BoardOptions& options);

#endif
