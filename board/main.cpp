// discs-board: the scoreboard server (board/http_server.h has its routes).
// It takes a replay file only once the game's rules have played it back to
// its stored score.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "client_address.h"
#include "system/command_line.h"
#include "database.h"
#include "http_front.h"
#include "http_server.h"
#include "options.h"
#include "rules/replay_format.h"
#include "system/paths.h"

namespace {

constexpr const char* PROGRAM = "discs-board";
// Database work blocks on the database, not on a core: enough threads for
// many at once, reads apart from writes so that SQLite's one writer at a
// time never holds up a read.
constexpr int READ_THREADS = 16;
constexpr int WRITE_THREADS = 16;
constexpr int MMAP_FROM_BYTES = 64 * 1024;
// Moving bytes between the sockets and the requests: a thread can keep up
// with several cores' checks.
constexpr int MOST_FRONT_THREADS = 4;
// What the board holds open beside its connections: the database, the
// videos being sent and rendered, the standard streams.
constexpr rlim_t OTHER_FILES = 256;
// After SIGTERM: the renders under way are given this long, and then the
// answers still going out as long again.
constexpr auto RENDER_GRACE = std::chrono::seconds(30);
constexpr auto ANSWER_GRACE = std::chrono::seconds(30);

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

// The first line without the blanks around it (an editor's trailing
// space, a tab before it, a Windows line end); one that holds anything a
// client could not send after "Bearer " is refused rather than kept as a
// token nobody can give.
std::string read_token(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        cannot_start(path + ": the moderator's token cannot be read");
    const char* blanks = " \t\r\v\f";
    auto first = line.find_first_not_of(blanks);
    if (first == std::string::npos)
        cannot_start(path + ": the moderator's token is empty");
    std::string token = line.substr(first, line.find_last_not_of(blanks) - first + 1);
    for (unsigned char c : token)
        if (c <= ' ' || c >= 0x7f)
            cannot_start(path + ": the moderator's token holds a space, a control character or a character "
                                "outside ASCII; a token is printable ASCII without spaces");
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

// As many descriptors as the connections need, within the hard limit;
// the limit on connections comes down when they cannot be had.
int connections_within_file_limit(int wanted)
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return wanted;
    rlim_t needed = static_cast<rlim_t>(wanted) + OTHER_FILES;
    if (files.rlim_cur < needed) {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur >= needed)
        return wanted;
    int most = files.rlim_cur > OTHER_FILES ? static_cast<int>(files.rlim_cur - OTHER_FILES) : 1;
    std::fprintf(stderr, "%s: at most %llu files may be open, so at most %d connections are held (not %d)\n",
                 PROGRAM, static_cast<unsigned long long>(files.rlim_cur), most, wanted);
    return most;
}

// The signals that end the board shut its listening socket, so that no
// connection is taken after them, and wake the thread that stops it by a
// byte through a pipe, whichever thread they interrupt.
int ending_pipe[2] = {-1, -1};
volatile sig_atomic_t listening = -1;

void note_ending(int)
{
    if (listening >= 0)
        shutdown(listening, SHUT_RDWR);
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
    if (problem.empty() && Database::kind_of(options.db) == DatabaseKind::UNKNOWN)
        problem = "bad value for --db: " + options.db;
    if (!problem.empty())
        return bad_command_line(PROGRAM, problem);

    // A replay's bytes (up to 158 KB) are copied a few times on their way
    // from the socket to the database, on threads of different pools: made
    // and freed as pages of their own, they go back to the system at once
    // rather than staying in each thread's heap at its busiest.
    mallopt(M_MMAP_THRESHOLD, MMAP_FROM_BYTES);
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
        if (Database::kind_of(where) == DatabaseKind::SQLITE)
            cannot_start(e.what());
        std::fprintf(stderr, "%s: %s (answering 503 until it can be reached)\n", PROGRAM, e.what());
    } catch (const std::exception& e) {
        cannot_start(e.what());
    }

    HttpLimits limits;
    limits.max_connections = static_cast<std::size_t>(connections_within_file_limit(options.max_connections));
    limits.body_bytes = MAX_REPLAY_BYTES;
    // Declared before what its handlers use, so that it outlives them.
    HttpFront front(limits);
    // A board without its renderer leaves the jobs to those that have one.
    bool can_render = access(renderer.c_str(), X_OK) == 0;
    if (!can_render)
        std::fprintf(stderr, "%s: %s: %s; this board makes no video\n", PROGRAM, renderer.c_str(), std::strerror(errno));
    Metrics metrics(board_routes());
    front.on_answered([&metrics](const HttpRequest& request, const HttpResponse& response, std::chrono::microseconds) {
        metrics.answered(request.method, request.target, response.status);
    });
    Videos videos(videos_folder, renderer, *database, metrics, can_render ? options.render_workers : 0,
                  options.render_queue, options.video_cache);
    RateLimit rate_limit(options.rate_limit);
    // Checking a replay is work for a core: one thread a core, and a
    // bounded number waiting; the connections and the reads run before
    // them when they wake.
    int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    WorkPool checks(cores, static_cast<std::size_t>(cores + options.check_queue), true);
    WorkPool reads(READ_THREADS, 0);
    // SQLite takes one writer at a time, and one that finds the file busy
    // sleeps in growing steps: the board's writes wait their turn in its
    // own queue instead.
    WorkPool writes(Database::kind_of(where) == DatabaseKind::SQLITE ? 1 : WRITE_THREADS, 0);
    BoardServices services{*database, videos, rate_limit, token, checks, reads, writes, metrics, options.render_queue};
    TrustedProxies proxies(options.trusted_proxies);
    front.on_request([&proxies](HttpRequest& request) {
        std::string forwarded;
        for (const auto& [name, value] : request.headers)
            if (strcasecmp(name.c_str(), "X-Forwarded-For") == 0)
                forwarded += (forwarded.empty() ? "" : ",") + value;
        request.client = proxies.client(request.client, forwarded);
    });
    if (options.render_only)
        add_health_routes(front, services);
    else
        add_board_routes(front, services);
    problem = front.listen(options.host, options.port);
    if (!problem.empty())
        cannot_start("cannot listen on " + options.host + ":" + std::to_string(options.port) + ": " + problem);
    listening = front.listening_socket();

    // SIGTERM: no new connection first, then the renders under way (stopped
    // when they take too long), then the answers still going out.
    std::thread watcher([&] {
        wait_for_ending();
        front.stop_accepting();
        videos.stop(RENDER_GRACE);
        front.finish(ANSWER_GRACE);
    });
    std::printf("%s: serving http://%s:%d/ (database %s, videos in %s)\n", PROGRAM, options.host.c_str(), options.port,
                Database::kind_of(where) == DatabaseKind::SQLITE ? where.c_str() : "PostgreSQL", videos_folder.c_str());
    std::fflush(stdout);
    front.run(std::clamp(cores / 2, 1, MOST_FRONT_THREADS));
    watcher.join();
    return 0;
}
