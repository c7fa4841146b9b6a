#include "http_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cstdio>
#include <memory>

#include "rules/replay_format.h"
#include "json.h"
#include "names.h"
#include "page.h"
#include "runs.h"
#include "verdict.h"

namespace {

constexpr int STATUS_OK = 200;
constexpr int STATUS_CREATED = 201;
constexpr int STATUS_BAD_REQUEST = 400;
constexpr int STATUS_UNAUTHORIZED = 401;
constexpr int STATUS_FORBIDDEN = 403;
constexpr int STATUS_NOT_FOUND = 404;
constexpr int STATUS_TOO_LARGE = 413;
constexpr int STATUS_INCONSISTENT = 422;
constexpr int STATUS_TOO_MANY = 429;
constexpr int STATUS_INTERNAL = 500;
constexpr int STATUS_UNAVAILABLE = 503;
constexpr const char* RETRY_DATABASE_S = "5";
constexpr const char* RETRY_RATE_S = "60";
constexpr const char* RETRY_VIDEO_S = "10";
constexpr auto VIDEO_WAIT = std::chrono::seconds(60);
constexpr long long MAX_LIST = 1000;
constexpr long long MAX_OFFSET = 1000000000;
constexpr const char* JSON_TYPE = "application/json";
constexpr const char* ID = R"((\d{1,18}))";

void answer(httplib::Response& res, int status, const std::string& json)
{
    res.status = status;
    res.set_content(json, JSON_TYPE);
}

void refuse(httplib::Response& res, int status, const std::string& message, const char* retry_after = nullptr)
{
    answer(res, status, json_error(message));
    if (retry_after)
        res.set_header("Retry-After", retry_after);
}

void database_unavailable(httplib::Response& res)
{
    refuse(res, STATUS_UNAVAILABLE, "the board's database cannot be reached; try again later", RETRY_DATABASE_S);
}

std::string run_json(const Run& run)
{
    std::string id = std::to_string(run.id);
    return "{\"id\":" + id + ",\"name\":" + json_string(run.name) + ",\"score\":" + std::to_string(run.score)
           + ",\"time\":" + json_string(score_as_time(run.score)) + ",\"rank\":" + std::to_string(run.rank)
           + ",\"submitted\":" + json_string(date_of(run.submitted_us, true)) + ",\"replay\":\"/runs/" + id
           + ".rep\",\"video\":\"/runs/" + id + ".mp4\"}";
}

long long id_of(const httplib::Request& req)
{
    return std::stoll(req.matches[1]);
}

// A query's whole number within [0, most]; the fallback when absent.
bool query_number(const httplib::Request& req, const char* key, long long fallback, long long most, long long& value)
{
    if (!req.has_param(key)) {
        value = fallback;
        return true;
    }
    std::string text = req.get_param_value(key);
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoll(text);
    return value <= most;
}

// Answered before the body is read: a submission that would be refused
// whatever it holds is not read at all.
std::string client_of(const httplib::Request& req, const TrustedProxies& proxies)
{
    std::string forwarded;
    for (std::size_t i = 0; i < req.get_header_value_count("X-Forwarded-For"); ++i)
        forwarded += (i ? "," : "") + req.get_header_value("X-Forwarded-For", i);
    return proxies.client(req.remote_addr, forwarded);
}

bool refused_before_body(const httplib::Request& req, httplib::Response& res, BoardServices& services)
{
    if (!services.rate_limit.allow(client_of(req, services.proxies))) {
        refuse(res, STATUS_TOO_MANY, "too many submissions from this address; wait a minute", RETRY_RATE_S);
        return true;
    }
    std::string problem = name_problem(req.get_param_value("name"));
    if (!problem.empty()) {
        refuse(res, STATUS_BAD_REQUEST, problem);
        return true;
    }
    if (req.get_header_value_count("Content-Length") > 0
        && req.get_header_value<uint64_t>("Content-Length") > MAX_REPLAY_BYTES) {
        refuse(res, STATUS_TOO_LARGE, "larger than a replay file can be (" + std::to_string(MAX_REPLAY_BYTES) + " bytes)");
        return true;
    }
    return false;
}

void submit(const httplib::Request& req, httplib::Response& res, BoardServices& services)
{
    if (req.body.size() > MAX_REPLAY_BYTES) {
        refuse(res, STATUS_TOO_LARGE, "larger than a replay file can be (" + std::to_string(MAX_REPLAY_BYTES) + " bytes)");
        return;
    }
    std::vector<unsigned char> bytes(req.body.begin(), req.body.end());
    Verdict verdict = judge_replay(bytes);
    if (!verdict.consistent) {
        answer(res, STATUS_INCONSISTENT,
               "{\"error\":" + json_string("not a consistent game: " + verdict.reason)
                   + ",\"reason\":" + json_string(verdict.reason) + "}");
        return;
    }
    NewRun run{req.get_param_value("name"), verdict.score, game_key(bytes, verdict.score),
               client_of(req, services.proxies), std::move(bytes)};
    Taken taken = services.database.add(run);
    std::string json = run_json(taken.run);
    if (taken.existed)
        json.insert(json.size() - 1, ",\"duplicate\":true");
    answer(res, taken.existed ? STATUS_OK : STATUS_CREATED, json);
}

void list_runs(const httplib::Request& req, httplib::Response& res, Database& database)
{
    long long limit = 0;
    long long offset = 0;
    if (!query_number(req, "limit", PAGE_RUNS, MAX_LIST, limit) || !query_number(req, "offset", 0, MAX_OFFSET, offset)) {
        refuse(res, STATUS_BAD_REQUEST, "limit is 0 to " + std::to_string(MAX_LIST) + ", offset 0 or more");
        return;
    }
    std::string json = "{\"limit\":" + std::to_string(limit) + ",\"offset\":" + std::to_string(offset) + ",\"runs\":[";
    bool first = true;
    for (const Run& run : database.ranked(limit, offset)) {
        json += (first ? "" : ",") + run_json(run);
        first = false;
    }
    answer(res, STATUS_OK, json + "]}");
}

// The bearer token against the moderator's, in time that does not depend
// on how much of it is right.
bool is_moderator(const httplib::Request& req, const std::string& token)
{
    const std::string prefix = "Bearer ";
    std::string given = req.get_header_value("Authorization");
    if (token.empty() || given.rfind(prefix, 0) != 0)
        return false;
    given = given.substr(prefix.size());
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

void remove_run(const httplib::Request& req, httplib::Response& res, BoardServices& services)
{
    if (!req.has_header("Authorization")) {
        refuse(res, STATUS_UNAUTHORIZED, "only the moderator may remove a run");
        res.set_header("WWW-Authenticate", "Bearer");
        return;
    }
    if (!is_moderator(req, services.moderator_token)) {
        refuse(res, STATUS_FORBIDDEN, "only the moderator may remove a run");
        return;
    }
    long long id = id_of(req);
    if (!services.database.remove(id)) {
        refuse(res, STATUS_NOT_FOUND, "no such run");
        return;
    }
    services.videos.forget(id);
    answer(res, STATUS_OK, "{\"removed\":" + std::to_string(id) + "}");
}

void send_file(httplib::Response& res, const std::string& path, const char* type)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        refuse(res, STATUS_INTERNAL, "the video cannot be read");
        return;
    }
    auto file = std::shared_ptr<int>(new int(fd), [](int* f) {
        close(*f);
        delete f;
    });
    res.set_content_provider(static_cast<size_t>(st.st_size), type,
                             [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                 constexpr size_t CHUNK = 65536;
                                 char chunk[CHUNK];
                                 ssize_t got = pread(*file, chunk, std::min(length, CHUNK), static_cast<off_t>(offset));
                                 if (got <= 0)
                                     return false;
                                 return sink.write(chunk, static_cast<size_t>(got));
                             });
}

void send_video(const httplib::Request& req, httplib::Response& res, BoardServices& services)
{
    long long id = id_of(req);
    if (!services.database.find(id)) {
        refuse(res, STATUS_NOT_FOUND, "no such run");
        return;
    }
    auto outcome = services.videos.video(id, VIDEO_WAIT);
    switch (outcome.state) {
    case Videos::State::READY:
        send_file(res, outcome.path_or_problem, "video/mp4");
        break;
    case Videos::State::BUSY:
        refuse(res, STATUS_UNAVAILABLE, "the video is not ready yet; try again shortly", RETRY_VIDEO_S);
        break;
    case Videos::State::FAILED:
        refuse(res, STATUS_UNAVAILABLE, outcome.path_or_problem, RETRY_VIDEO_S);
        break;
    }
}

void send_replay(const httplib::Request& req, httplib::Response& res, Database& database)
{
    long long id = id_of(req);
    auto replay = database.replay(id);
    if (!replay) {
        refuse(res, STATUS_NOT_FOUND, "no such run");
        return;
    }
    res.set_content(std::string(replay->begin(), replay->end()), "application/octet-stream");
    res.set_header("Content-Disposition", "attachment; filename=\"discs-run-" + std::to_string(id) + ".rep\"");
}

// Every handler's database work, with the one answer for a database that
// cannot be reached.
template <typename Work>
httplib::Server::Handler guarded(Work work)
{
    return [work](const httplib::Request& req, httplib::Response& res) {
        try {
            work(req, res);
        } catch (const DatabaseUnavailable& e) {
            std::fprintf(stderr, "discs-board: %s\n", e.what());
            database_unavailable(res);
        }
    };
}

// A path as the log shows it: what is not printable ASCII as %XX, so that a
// request cannot forge lines of the log.
std::string loggable(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7f && c != '%') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// One line a request on standard output: who, what, the answer.
void log_request(const httplib::Request& req, const httplib::Response& res)
{
    std::printf("%s %s %s %d\n", req.remote_addr.c_str(), req.method.c_str(), loggable(req.path).c_str(), res.status);
    std::fflush(stdout);
}

} // namespace

void add_board_routes(DeadlineServer& server, BoardServices& services)
{
    Database& database = services.database;
    server.set_pre_routing_handler([&services](const httplib::Request& req, httplib::Response& res) {
        bool submission = req.method == "POST" && req.path == "/api/runs";
        if (submission && refused_before_body(req, res, services)) {
            close_after_response();
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Post("/api/runs", guarded([&services](const auto& req, auto& res) { submit(req, res, services); }));
    server.Get("/api/runs", guarded([&database](const auto& req, auto& res) { list_runs(req, res, database); }));
    server.Get(std::string("/api/runs/") + ID, guarded([&database](const auto& req, auto& res) {
                   auto run = database.find(id_of(req));
                   if (run)
                       answer(res, STATUS_OK, run_json(*run));
                   else
                       refuse(res, STATUS_NOT_FOUND, "no such run");
               }));
    server.Delete(std::string("/api/runs/") + ID,
                  guarded([&services](const auto& req, auto& res) { remove_run(req, res, services); }));
    server.Get(std::string("/runs/") + ID + "\\.rep",
               guarded([&database](const auto& req, auto& res) { send_replay(req, res, database); }));
    server.Get(std::string("/runs/") + ID + "\\.mp4",
               guarded([&services](const auto& req, auto& res) { send_video(req, res, services); }));
    server.Get("/", [&database](const httplib::Request&, httplib::Response& res) {
        try {
            res.set_content(board_page(database.ranked(PAGE_RUNS, 0)), "text/html; charset=utf-8");
        } catch (const DatabaseUnavailable& e) {
            std::fprintf(stderr, "discs-board: %s\n", e.what());
            res.status = STATUS_UNAVAILABLE;
            res.set_header("Retry-After", RETRY_DATABASE_S);
            res.set_content(unavailable_page(), "text/html; charset=utf-8");
        }
    });
    add_health_routes(server, services);
}

void add_health_routes(DeadlineServer& server, BoardServices& services)
{
    Database& database = services.database;
    server.Get("/healthz", guarded([&database](const auto&, auto& res) {
                   database.ping();
                   answer(res, STATUS_OK, "{\"status\":\"ok\"}");
               }));
    // The library's own answers (no such page, a body too large) as JSON
    // too.
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const char* message = res.status == STATUS_NOT_FOUND  ? "no such page"
                              : res.status == STATUS_TOO_LARGE ? "larger than a replay file can be"
                                                                : "the request cannot be served";
        res.set_content(json_error(message), JSON_TYPE);
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_payload_max_length(MAX_REPLAY_BYTES);
    server.set_logger(log_request);
}
