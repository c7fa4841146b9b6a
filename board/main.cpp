// discs-board: the scoreboard server (board/http_server.h has its routes).
// It takes a replay file only once the game's rules have played it back to
// its stored score.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "CommandLine.h"
#include "database.h"
#include "http_server.h"
#include "options.h"
#include "platform/paths.h"
#include "request_deadline.h"

namespace {

constexpr const char* PROGRAM = "discs-board";
constexpr int HTTP_THREADS = 32;

[[noreturn]] void cannot_start(const std::string& problem)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, problem.c_str());
    std::exit(EXIT_CANNOT_START);
}

void make_folder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        cannot_start(path + ": " + std::strerror(errno));
}

std::string read_token(const std::string& path)
{
    std::ifstream file(path);
    std::string token;
    if (!file || !std::getline(file, token))
        cannot_start(path + ": the moderator's token cannot be read");
    while (!token.empty() && (token.back() == '\r' || token.back() == ' '))
        token.pop_back();
    if (token.empty())
        cannot_start(path + ": the moderator's token is empty");
    return token;
}

// The renderer beside the board (a build, or an install into one bin),
// else where the game puts it: the game's package in /usr/games beside
// the board's /usr/sbin, an install with a prefix in its bin.
std::string default_renderer()
{
    const std::string folder = program_folder();
    for (const char* place : {"/", "/../games/", "/../bin/"}) {
        std::string candidate = folder + place + "discs-replay";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return folder + "/discs-replay";
}

bool is_sqlite(const std::string& where)
{
    return where.find("://") == std::string::npos;
}

// The signals that end the board only wake the thread that stops it, by a
// byte through a pipe, whichever thread they interrupt.
int ending_pipe[2] = {-1, -1};

void note_ending(int)
{
    char byte = 0;
    ssize_t ignored = write(ending_pipe[1], &byte, 1);
    (void)ignored;
}

void catch_ending_signals()
{
    if (pipe2(ending_pipe, O_CLOEXEC) != 0)
        cannot_start(std::string("no pipe: ") + std::strerror(errno));
    struct sigaction action {};
    action.sa_handler = note_ending;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal_number, &action, nullptr);
}

void wait_for_ending()
{
    char byte;
    while (read(ending_pipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

int main(int argc, char** argv)
{
    int status = 0;
    if (answered_help_or_version(argc, argv, board_manual(), status))
        return status;
    BoardOptions options;
    std::string problem = parse_board_options(argc, argv, options);
    if (!problem.empty())
        return bad_command_line(PROGRAM, problem);

    signal(SIGPIPE, SIG_IGN);
    // A write past a file size limit fails with EFBIG instead of ending
    // the process; the renderer inherits that.
    signal(SIGXFSZ, SIG_IGN);

    make_folder(options.data);
    std::string videos_folder = options.data + "/videos";
    make_folder(videos_folder);
    std::string where = options.db.empty() ? options.data + "/board.sqlite" : options.db;
    std::string token = options.moderator_token_file.empty() ? "" : read_token(options.moderator_token_file);
    std::string renderer = options.renderer.empty() ? default_renderer() : options.renderer;

    catch_ending_signals();
    auto database = Database::open(where);
    try {
        database->ping();
    } catch (const DatabaseUnavailable& e) {
        // A database server may come later; a file that cannot be opened
        // will not.
        if (is_sqlite(where))
            cannot_start(e.what());
        std::fprintf(stderr, "%s: %s (answering 503 until it can be reached)\n", PROGRAM, e.what());
    } catch (const std::exception& e) {
        cannot_start(e.what());
    }

    // A board without its renderer leaves the jobs to those that have one.
    bool can_render = access(renderer.c_str(), X_OK) == 0;
    if (!can_render)
        std::fprintf(stderr, "%s: %s: %s; this board makes no video\n", PROGRAM, renderer.c_str(), std::strerror(errno));
    Videos videos(videos_folder, renderer, *database, can_render ? options.render_workers : 0, options.render_queue);
    RateLimit rate_limit(options.rate_limit);
    TrustedProxies proxies(options.trusted_proxies);
    BoardServices services{*database, videos, rate_limit, token, proxies};
    DeadlineServer server;
    server.new_task_queue = [] { return new httplib::ThreadPool(HTTP_THREADS); };
    if (options.render_only)
        add_health_routes(server, services);
    else
        add_board_routes(server, services);
    if (!server.bind_listening(options.host, options.port))
        cannot_start("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": "
                     + std::strerror(errno));

    std::thread watcher([&] {
        wait_for_ending();
        videos.stop();
        server.stop_gently();
    });
    std::printf("%s: serving http://%s:%d/ (database %s, videos in %s)\n", PROGRAM, options.host.c_str(), options.port,
                is_sqlite(where) ? where.c_str() : "PostgreSQL", videos_folder.c_str());
    std::fflush(stdout);
    server.listen_after_bind();
    videos.stop();
    watcher.join();
    return 0;
}
