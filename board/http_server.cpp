/*
 * Registers the board's routes on the front and turns requests into answers from the database, the
 * replay check and the videos. A handler posts its work to a pool (checks, writes or reads) and
 * the answer goes back through the reply; fixed content is answered directly. A submission passes
 * three stages: refusal before its body is read, signature and game checks on one pool, and
 * storing on another. Database exceptions become 503 for an outage and 500 for a fault, as JSON
 * or, for the board's pages, as HTML. The handlers keep pointers and references into the services,
 * which must outlive them.
 */
#include "http_server.h"

#include <openssl/crypto.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "favicon.h"
#include "rules/board_protocol.h"
#include "rules/replay_format.h"
#include "json.h"
#include "names.h"
#include "page.h"
#include "player_keys.h"
#include "runs.h"
#include "verdict.h"

namespace {

constexpr int STATUS_OK = 200;
constexpr int STATUS_CREATED = 201;
constexpr int STATUS_BAD_REQUEST = 400;
constexpr int STATUS_UNAUTHORIZED = 401;
constexpr int STATUS_FORBIDDEN = 403;
constexpr int STATUS_NOT_FOUND = 404;
constexpr int STATUS_INCONSISTENT = 422;
constexpr int STATUS_TOO_MANY = 429;
constexpr int STATUS_INTERNAL_ERROR = 500;
constexpr int STATUS_UNAVAILABLE = 503;
// The retry times are text because they go into the Retry-After header unchanged, as seconds.
constexpr const char* RETRY_DATABASE_S = "5";
constexpr const char* RETRY_RATE_S = "60";
constexpr const char* RETRY_VIDEO_S = "10";
constexpr const char* RETRY_CHECKS_S = "2";
constexpr long long MAX_LIST = 1000;
// Ten digits long, the most query_number accepts, so the largest offset can still be written in a
// query.
constexpr long long MAX_OFFSET = 1000000000;
constexpr long long US_PER_S = 1000000;
constexpr const char* ID = "{id}";
constexpr const char* HTML_TYPE = "text/html; charset=utf-8";
constexpr const char* METRICS_TYPE = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* ROBOTS = "User-agent: *\nDisallow: /api/\nDisallow: /runs/\n";
// One day, in seconds; robots.txt is sent with it as well as the icon.
constexpr const char* ICON_CACHE = "public, max-age=86400";

// The fields of /healthz's answer, which only the operator's tools read.
namespace health_field {
constexpr const char* STATUS = "status";
constexpr const char* DATABASE = "database";
constexpr const char* ANSWERS = "answers";
constexpr const char* MS = "ms";
constexpr const char* RENDER_QUEUE = "render_queue";
constexpr const char* WAITING = "waiting";
constexpr const char* LIMIT = "limit";
constexpr const char* ROOM = "room";
} // namespace health_field

HttpResponse answer(int status, const Json& json)
{
    return HttpResponse::json(status, json);
}

// The error is a JSON body made from the message. Without a retry_after the answer carries no
// Retry-After header, which suits refusals that waiting would not cure.
HttpResponse refusal(int status, const std::string& message, const char* retry_after = nullptr)
{
    HttpResponse response = answer(status, json_error(message));
    if (retry_after)
        response.headers.emplace_back("Retry-After", retry_after);
    return response;
}

// The answers for a database that failed, its own error in the log: an
// outage is to be tried again later; a statement it refused, or a value no
// run can hold, is the board's fault.
HttpResponse database_unavailable(const DatabaseUnavailable& e)
{
    // The exception's text goes to the log alone; the client gets a fixed sentence, so no database
    // detail leaves the board.
    std::fprintf(stderr, "discs-board: %s\n", e.what());
    return refusal(STATUS_UNAVAILABLE, "the board's database cannot be reached; try again later", RETRY_DATABASE_S);
}

HttpResponse database_fault(const DatabaseFault& e)
{
    std::fprintf(stderr, "discs-board: a fault, not an outage, of the database: %s\n", e.what());
    return refusal(STATUS_INTERNAL_ERROR, "the board failed on this request; its log says why");
}

// Work that answers through the reply, or, when the database fails it, the
// one answer for that.
template <typename Work>
void answering_database_failures(const Work& work, const HttpReply& reply)
{
    // The work must throw before it replies, never after: the reply may be called only once, and
    // the catch blocks call it themselves. Exceptions of other types pass through to the caller.
    try {
        work();
    } catch (const DatabaseUnavailable& e) {
        reply(database_unavailable(e));
    } catch (const DatabaseFault& e) {
        reply(database_fault(e));
    }
}

Json run_json(const Run& run)
{
    namespace f = board_field;
    // The time is worked out from the score, so the two cannot disagree. The replay and video are
    // given as paths, and the video's is given whether or not it has been rendered yet.
    return Json{{f::ID, run.id},
                {f::NAME, run.name},
                {f::SCORE, run.score},
                {f::TIME, score_as_time(run.score, TimeShown::HUNDREDTHS)},
                {f::RANK, run.rank},
                {f::SUBMITTED, date_of(run.submitted_us, true)},
                {f::REPLAY, run_replay_path(run.id)},
                {f::VIDEO, run_video_path(run.id)}};
}

long long id_of(const HttpRequest& req)
{
    // The route's {id} matches 1 to 18 digits, so the text is always a number and fits a long
    // long. Only for routes with an {id}: without a capture, at(0) throws.
    return std::stoll(req.captures.at(0));
}

// A query's whole number within [0, most], the fallback when absent;
// nothing when it is no such number.
std::optional<long long> query_number(const HttpRequest& req, const char* key, long long fallback, long long most)
{
    auto given = req.param(key);
    if (!given)
        return fallback;
    const std::string& text = *given;
    // An absent key gives the fallback, but a key with an empty value, as in "?limit=", is
    // refused. Only digits pass, so "-1", "+5" and "1e3" are refused too. At most ten of them are
    // let through, which keeps std::stoll from overflowing: the largest, 9999999999, fits a long
    // long and is then held against the bound. With a bound of 1000, "1000" is taken and "1001" is
    // not.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long long value = std::stoll(text);
    if (value > most)
        return std::nullopt;
    return value;
}

// Answered before the body is read: a submission that would be refused
// whatever it holds is not read at all, nor one for which no check could
// be queued.
std::optional<HttpResponse> refused_before_body(HttpRequest& req, BoardServices& services)
{
    // Runs on a thread of the front's, so nothing here may block. The rate limit comes first, so
    // submissions with a bad name are held to it too.
    if (!services.rate_limit.allow(req.client))
        return refusal(STATUS_TOO_MANY, "too many submissions from this address; wait a minute", RETRY_RATE_S);
    const PlayerName name = player_name(req.param(NAME_QUERY).value_or(""));
    if (!name.problem.empty())
        return refusal(STATUS_BAD_REQUEST, name.problem);
    // The place is taken last, so a request refused for its rate or its name never occupies one.
    // It lives in the request and is given up when the last copy of the request is gone, whichever
    // way the submission ends.
    req.hold = services.checks.reserve();
    if (!req.hold)
        return refusal(STATUS_UNAVAILABLE, "the board is busy checking other runs; try again shortly", RETRY_CHECKS_S);
    return std::nullopt;
}

// The run's signer, checked with the game before anything is written.
RunSigner signer_of(const HttpRequest& req)
{
    // A missing header or name arrives as empty text, so an unsigned submission is judged by
    // run_signer as well, and its objection comes back in the signer's problem.
    return run_signer(req.header(PLAYER_KEY_HEADER), req.header(SIGNATURE_HEADER), req.param(NAME_QUERY).value_or(""),
                      std::vector<unsigned char>(req.body.begin(), req.body.end()));
}

// A consistent run kept under its name's first spelling, when its signer
// may send under the name.
HttpResponse store(const HttpRequest& req, const Verdict& verdict, const std::string& signer, Database& database)
{
    // The name's problem is not looked at again: refused_before_body has already turned away a
    // request whose same parameter had one.
    const PlayerName name = player_name(req.param(NAME_QUERY).value_or(""));
    // The name is claimed before the run is added, so a signer who may not use it leaves no run
    // behind.
    const NameTaken owner = database.take_name(name.shown, name.skeleton, signer);
    if (!owner.allowed)
        return refusal(STATUS_FORBIDDEN, "that name belongs to another player");
    std::vector<unsigned char> bytes(req.body.begin(), req.body.end());
    // The order inside the braces matters: a braced list is evaluated left to right, so game_key
    // reads the bytes before they are moved into the run. The run takes the owner's spelling of
    // the name, not the one just sent.
    NewRun run{owner.shown, verdict.score, game_key(bytes, verdict.score), req.client, std::move(bytes)};
    Taken taken = database.add(run);
    Json json = run_json(taken.run);
    // A run that was there already is answered with 200 and the duplicate field; a new one with
    // 201 and no such field, rather than a false one.
    if (taken.existed)
        json[board_field::DUPLICATE] = true;
    return answer(taken.existed ? STATUS_OK : STATUS_CREATED, json);
}

HttpResponse list_runs(const HttpRequest& req, Database& database)
{
    // A limit of 0 is valid and passed on as it is. The limit and offset in the answer are the
    // ones used, so a client that left them out learns the defaults.
    const auto limit = query_number(req, "limit", PAGE_RUNS, MAX_LIST);
    const auto offset = query_number(req, "offset", 0, MAX_OFFSET);
    if (!limit || !offset)
        return refusal(STATUS_BAD_REQUEST, "limit is 0 to " + std::to_string(MAX_LIST) + ", offset 0 or more");
    Json runs = Json::array();
    for (const Run& run : database.ranked(*limit, *offset))
        runs.push_back(run_json(run));
    return answer(STATUS_OK,
                  Json{{board_field::LIMIT, *limit}, {board_field::OFFSET, *offset}, {board_field::RUNS, runs}});
}

// The bearer token against the moderator's, in time that does not depend
// on how much of it is right.
bool is_moderator(const HttpRequest& req, const std::string& token)
{
    const std::string prefix = "Bearer ";
    std::string given = req.header("Authorization");
    // With no moderator token set nobody is the moderator; without this test, "Bearer " followed
    // by nothing would match the empty token. The rfind from position 0 asks whether the value
    // starts with the prefix, in exactly this spelling.
    if (token.empty() || given.rfind(prefix, 0) != 0)
        return false;
    given = given.substr(prefix.size());
    // The sizes must be equal before the comparison, because CRYPTO_memcmp reads token.size()
    // bytes from both.
    return given.size() == token.size() && CRYPTO_memcmp(given.data(), token.data(), token.size()) == 0;
}

// Why a request that only the moderator may make is refused; nothing when
// it is the moderator's.
std::optional<HttpResponse> moderator_refusal(const HttpRequest& req, const BoardServices& services,
                                              const std::string& what)
{
    const std::string reason = "only the moderator may " + what;
    // No credentials at all gives 401 with the WWW-Authenticate header that HTTP requires with it;
    // credentials that do not match, or that use another scheme, give 403.
    if (!req.has_header("Authorization")) {
        HttpResponse response = refusal(STATUS_UNAUTHORIZED, reason);
        response.headers.emplace_back("WWW-Authenticate", "Bearer");
        return response;
    }
    if (!is_moderator(req, services.moderator_token))
        return refusal(STATUS_FORBIDDEN, reason);
    return std::nullopt;
}

HttpResponse remove_run(const HttpRequest& req, BoardServices& services)
{
    // Checked before the database is asked, so a stranger cannot learn from the answer whether a
    // run exists.
    if (auto refused = moderator_refusal(req, services, "remove a run"))
        return *refused;
    long long id = id_of(req);
    if (!services.database.remove(id))
        return refusal(STATUS_NOT_FOUND, "no such run");
    // Only after the database has removed the run: if that fails or there is no such run, the
    // video is left alone. From then on send_video finds no run and asks for no video.
    services.videos.forget(id);
    return answer(STATUS_OK, Json{{board_field::REMOVED, id}});
}

HttpResponse release_name(const HttpRequest& req, BoardServices& services)
{
    if (auto refused = moderator_refusal(req, services, "release a name"))
        return *refused;
    const PlayerName name = player_name(req.param(NAME_QUERY).value_or(""));
    if (!name.problem.empty())
        return refusal(STATUS_BAD_REQUEST, name.problem);
    // Released by the skeleton, the same form store claims a name with, while the answer shows the
    // readable spelling.
    if (!services.database.release_name(name.skeleton))
        return refusal(STATUS_NOT_FOUND, "no run has that name");
    return answer(STATUS_OK, Json{{board_field::RELEASED, name.shown}});
}

HttpResponse video_answer(const Videos::Outcome& outcome)
{
    switch (outcome.state) {
    case Videos::State::READY: {
        HttpResponse response;
        response.type = "video/mp4";
        // Here the outcome's text is the video's path, and the front sends the file's bytes; for a
        // failed video the same field holds the problem told to the client.
        response.file = outcome.path_or_problem;
        response.immutable = true;
        return response;
    }
    case Videos::State::BUSY:
        return refusal(STATUS_UNAVAILABLE, "the video is not ready yet; try again shortly", RETRY_VIDEO_S);
    case Videos::State::FAILED:
        // Leaves the switch for the return below it, so a failure is also a 503 that may be tried
        // again.
        break;
    }
    return refusal(STATUS_UNAVAILABLE, outcome.path_or_problem, RETRY_VIDEO_S);
}

void send_video(const HttpRequest& req, const HttpReply& reply, BoardServices& services)
{
    long long id = id_of(req);
    // The run is looked up first so that no video is asked for on behalf of a number that has no
    // run.
    if (!services.database.find(id)) {
        reply(refusal(STATUS_NOT_FOUND, "no such run"));
        return;
    }
    // The reply is copied into the callback because the outcome may come after this function has
    // returned, when the references it was given are no longer valid. The pool's thread need not
    // wait for the video.
    services.videos.video(id, [reply](const Videos::Outcome& outcome) { reply(video_answer(outcome)); });
}

HttpResponse send_replay(const HttpRequest& req, Database& database)
{
    long long id = id_of(req);
    long long submitted_us = 0;
    auto replay = database.replay(id, &submitted_us);
    if (!replay)
        return refusal(STATUS_NOT_FOUND, "no such run");
    HttpResponse response;
    response.type = "application/octet-stream";
    response.body.assign(replay->begin(), replay->end());
    response.immutable = true;
    // Whole seconds, as HTTP dates have: a run submitted at 1500000 microseconds gives 1.
    response.last_modified = submitted_us / US_PER_S;
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"discs-run-" + std::to_string(id) + REPLAY_SUFFIX + "\"");
    return response;
}

// The page of ranked runs ?page=N asks for (the first when none), with one
// run past it to tell whether another page follows; or a run's own page.
HttpResponse board_page_answer(const HttpRequest& req, Database& database, bool of_a_run)
{
    HttpResponse response;
    response.type = HTML_TYPE;
    // A request may come without a Host, as HTTP/1.0 allows, and the page still needs some host to
    // be built with.
    const std::string host = req.header("Host").empty() ? "localhost" : req.header("Host");
    try {
        if (of_a_run) {
            auto run = database.find(id_of(req));
            if (!run)
                return refusal(STATUS_NOT_FOUND, "no such run");
            response.body = run_page(*run, host);
            return response;
        }
        // The bound on the page keeps the offset computed from it within MAX_OFFSET, and the page
        // number within an int for the cast below.
        const auto page = query_number(req, "page", 1, MAX_OFFSET / PAGE_RUNS);
        if (!page || *page < 1)
            return refusal(STATUS_BAD_REQUEST, "page is 1 or more");
        // If PAGE_RUNS were 50, page 3 would skip 100 runs and ask for 51; a 51st means there is a
        // page 4.
        response.body =
            board_page(database.ranked(PAGE_RUNS + 1, (*page - 1) * PAGE_RUNS), static_cast<int>(*page), host);
    } catch (const DatabaseUnavailable& e) {
        // Caught here, before answering_database_failures could answer in JSON, so a browser gets
        // a page. The status, the log line and any Retry-After of the common answer are kept; only
        // the type and the body are replaced.
        response = database_unavailable(e);
        response.type = HTML_TYPE;
        response.body = unavailable_page();
    } catch (const DatabaseFault& e) {
        response = database_fault(e);
        response.type = HTML_TYPE;
        response.body = failed_page();
    }
    return response;
}

// A route's work on a pool, with the one answer for a database that
// fails. The work answers through the reply, at once or later.
template <typename Work>
std::function<void(HttpRequest, HttpReply)> on(WorkPool& pool, Work work)
{
    // Called on a thread of the front's, where it only posts, so it does not block. The pool is
    // held by reference and must outlive the route; the work is copied into each job, and the
    // request and reply are moved in so that they last until the job has run.
    return [&pool, work](HttpRequest request, HttpReply reply) {
        pool.post([work, request = std::move(request), reply = std::move(reply)] {
            answering_database_failures([&] { work(request, reply); }, reply);
        });
    };
}

// The same for work whose answer is ready when it returns.
template <typename Work>
std::function<void(HttpRequest, HttpReply)> answered_on(WorkPool& pool, Work work)
{
    // The reply is called only once the work has returned, so work that throws leaves it unused
    // for the database's error answer.
    return on(pool, [work](const HttpRequest& request, const HttpReply& reply) { reply(work(request)); });
}

// Two small queries: whether the database answers (its files still the
// database's, for SQLite) and how long it takes, and the render queue.
HttpResponse health(BoardServices& services)
{
    namespace h = health_field;
    auto started = std::chrono::steady_clock::now();
    long long waiting = 0;
    try {
        services.database.ping();
        // Part of the time measured, which therefore covers both queries.
        waiting = services.database.render_queue_depth();
    } catch (const DatabaseUnavailable& e) {
        // Only an outage is answered here, in the health answer's own form. A DatabaseFault passes
        // through to the route's wrapper, which answers 500.
        std::fprintf(stderr, "discs-board: %s\n", e.what());
        HttpResponse response =
            answer(STATUS_UNAVAILABLE, Json{{h::STATUS, "unavailable"}, {h::DATABASE, Json{{h::ANSWERS, false}}}});
        response.headers.emplace_back("Retry-After", RETRY_DATABASE_S);
        return response;
    }
    // A steady clock, so a change of the system's time cannot distort the figure. It is rounded to
    // two decimals below: 1.23456 ms becomes 123.456, then 123, then 1.23.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // There is room only while fewer renders wait than the limit: with a limit of 20, 19 waiting
    // leaves room and 20 does not.
    return answer(STATUS_OK, Json{{h::STATUS, "ok"},
                                  {h::DATABASE, Json{{h::ANSWERS, true}, {h::MS, std::round(ms * 100) / 100}}},
                                  {h::RENDER_QUEUE, Json{{h::WAITING, waiting},
                                                         {h::LIMIT, services.render_queue_limit},
                                                         {h::ROOM, waiting < services.render_queue_limit}}}});
}

// Leaves before_body empty, so a route that must refuse requests before their body is read sets it
// afterwards, as the submission route does.
HttpRoute route(const char* method, const std::string& path, std::function<void(HttpRequest, HttpReply)> handle)
{
    HttpRoute made;
    made.method = method;
    made.path = path;
    made.handle = std::move(handle);
    return made;
}

HttpRoute fixed(const std::string& path, const char* type, std::string body, const char* cache)
{
    HttpResponse response;
    response.type = type;
    response.body = std::move(body);
    response.headers.emplace_back("Cache-Control", cache);
    // The answer is built once and copied for each request. It replies on the front's own thread,
    // since there is nothing to wait for, so this content is served even when the pools are busy.
    return route("GET", path, [response](HttpRequest, HttpReply reply) { reply(response); });
}

} // namespace

void add_board_routes(HttpFront& front, BoardServices& services)
{
    // The handlers capture this reference by reference, which binds them to the services' database
    // itself, not to this local name, so they stay valid after the function returns.
    Database& database = services.database;
    WorkPool& reads = services.reads;
    BoardServices* board = &services;

    // The check on its pool, then the write on another, so that checks
    // never wait on the database nor writes on checks.
    HttpRoute submit = route("POST", RUNS_API_PATH, on(services.checks, [board](const HttpRequest& req,
                                                                                  const HttpReply& reply) {
        // The signature is checked before the replay, so a badly signed submission never costs a
        // game check.
        const RunSigner signer = signer_of(req);
        if (!signer.problem.empty()) {
            reply(refusal(STATUS_BAD_REQUEST, signer.problem));
            return;
        }
        auto started = std::chrono::steady_clock::now();
        Verdict verdict = judge_replay(std::vector<unsigned char>(req.body.begin(), req.body.end()));
        // Recorded before the verdict is looked at, so the time of an inconsistent game counts as
        // well.
        board->metrics.checked(std::chrono::steady_clock::now() - started);
        if (!verdict.consistent) {
            reply(answer(STATUS_INCONSISTENT, Json{{board_field::ERROR, "not a consistent game: " + verdict.reason},
                                                   {board_field::REASON, verdict.reason}}));
            return;
        }
        // With the request goes the place it took before its body was read,
        // held until the run is stored, so that what waits for the database
        // is bounded too.
        HttpRequest stored = req;
        // Only the signer's key goes along, not the whole signer. The reply is copied, and this
        // job makes the only call to it once the check has passed.
        board->writes.post([board, stored = std::move(stored), verdict, signer = signer.key, reply] {
            // Wrapped again because this job runs on another pool after the outer wrapper has
            // returned, so exceptions thrown here would never reach that one.
            answering_database_failures([&] { reply(store(stored, verdict, signer, board->database)); }, reply);
        });
    }));
    submit.before_body = [board](HttpRequest& req) { return refused_before_body(req, *board); };
    front.add(std::move(submit));
    front.add(route("GET", RUNS_API_PATH, answered_on(reads, [&database](const HttpRequest& req) {
                        return list_runs(req, database);
                    })));
    front.add(route("GET", std::string(RUNS_API_PATH) + "/" + ID, answered_on(reads, [&database](const HttpRequest& req) {
                        auto run = database.find(id_of(req));
                        return run ? answer(STATUS_OK, run_json(*run)) : refusal(STATUS_NOT_FOUND, "no such run");
                    })));
    // Removals share the pool of the stored runs, apart from the reads, so a slow write does not
    // occupy a thread that serves pages.
    front.add(route("DELETE", std::string(RUNS_API_PATH) + "/" + ID,
                    answered_on(services.writes, [board](const HttpRequest& req) { return remove_run(req, *board); })));
    front.add(route("DELETE", NAMES_API_PATH,
                    answered_on(services.writes, [board](const HttpRequest& req) { return release_name(req, *board); })));
    // The {id} takes digits only, so a path with this suffix is not also matched by the run page's
    // route below.
    front.add(route("GET", RUNS_PATH + std::string(ID) + REPLAY_SUFFIX,
                    answered_on(reads, [&database](const HttpRequest& req) { return send_replay(req, database); })));
    // Uses on rather than answered_on because the answer may come only when the video is ready,
    // after the handler has returned.
    front.add(route("GET", RUNS_PATH + std::string(ID) + VIDEO_SUFFIX,
                    on(reads, [board](const HttpRequest& req, const HttpReply& reply) {
                        send_video(req, reply, *board);
                    })));
    front.add(route("GET", "/", answered_on(reads, [&database](const HttpRequest& req) {
                        return board_page_answer(req, database, false);
                    })));
    front.add(route("GET", RUNS_PATH + std::string(ID), answered_on(reads, [&database](const HttpRequest& req) {
                        return board_page_answer(req, database, true);
                    })));
    front.add(fixed("/robots.txt", "text/plain; charset=utf-8", ROBOTS, ICON_CACHE));
    front.add(fixed("/favicon.ico", "image/x-icon", board_favicon(), ICON_CACHE));
    add_health_routes(front, services);
}

// The paths are written out here and not taken from the route table, so a change of routes must be
// made in both places. A path served by several methods appears once, and ID stands where the
// routes have {id}.
std::set<std::string> board_routes()
{
    return {"/", "/api/runs", "/api/runs/ID", "/runs/ID.rep", "/runs/ID.mp4", "/healthz", "/metrics", "/robots.txt",
            "/favicon.ico", NAMES_API_PATH, "/runs/ID"};
}

// add_board_routes calls this itself, so it is called directly only for a front without the
// board's other routes.
void add_health_routes(HttpFront& front, BoardServices& services)
{
    BoardServices* board = &services;
    front.add(route("GET", "/healthz", on(services.reads, [board](const HttpRequest&, const HttpReply& reply) {
                        reply(health(*board));
                    })));
    front.add(route("GET", "/metrics", on(services.reads, [board](const HttpRequest&, const HttpReply& reply) {
                        std::optional<long long> queue;
                        try {
                            // A failure leaves the queue without a value and the metrics are still
                            // answered with 200, so they can be read during an outage. The error
                            // count is fetched after this attempt, so it can include it.
                            queue = board->database.render_queue_depth();
                        } catch (const DatabaseError&) {
                            // Counted in the errors; the depth is left out.
                        }
                        HttpResponse response;
                        response.type = METRICS_TYPE;
                        response.body = board->metrics.text(queue, board->database.errors());
                        reply(response);
                    })));
}
