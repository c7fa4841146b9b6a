#ifndef DISCS_BOARD_HTTP_FRONT_H
#define DISCS_BOARD_HTTP_FRONT_H

// The board's front door: HTTP/1.1 on Asio, every connection a few
// kilobytes of state and no thread, whatever it does (idle, trickling,
// flooding). A few threads run every connection, each connection on a
// strand of its own; the routes' handlers hand their work to pools of
// their own and answer from there through a reply, so nothing a handler
// does holds up another connection.
//
// A request is held to RFC 9112 and to bounds before any route sees it:
// its head at most HEAD_BYTES in at most HEAD_FIELDS fields (else 431),
// its body counted as it arrives, chunked or not (413 the moment it passes
// the route's largest), the whole of it within REQUEST_TIME of its first
// byte. Content-Length with Transfer-Encoding, two different lengths, a
// transfer coding other than chunked and a request line or field that is
// not HTTP are 400 and end the connection, so no byte of them can be taken
// for a request nobody sent. An idle connection is closed after IDLE_TIME,
// and beyond the connection limit the longest idle goes first.
//
// The front applies the conventions a web operator expects to every
// answer: HEAD, OPTIONS and 405 with Allow from the route table, a request
// id, ETag / Last-Modified / 304 / Range for content that never changes,
// gzip with Vary for text, and one access-log line a request.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json.h"

struct HttpRequest {
    std::string method;
    // As sent: the path, and after "?" the query.
    std::string target;
    std::string path;
    std::string query;
    // 10 or 11.
    unsigned version = 11;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Whom the answer goes to: the address that connected, unless an
    // on_request hook says otherwise.
    std::string client;
    // The X-Request-Id of the answer and the log.
    std::string id;
    // What stood for each {id} of the route's path, in order.
    std::vector<std::string> captures;
    // Whatever a route's before_body hook must keep for as long as the
    // request lives (a place in a queue).
    std::shared_ptr<void> hold;

    // The field's value (the first, when sent twice); empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    // A query parameter, decoded; nullopt when absent.
    std::optional<std::string> param(std::string_view key) const;
};

struct HttpResponse {
    int status = 200;
    std::string type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    // When set, the body is this file's bytes, and its ETag and
    // Last-Modified come from it.
    std::string file;
    // The content at this address never changes: cached for a year,
    // revalidated to 304 and served in ranges.
    bool immutable = false;
    std::string etag;
    // Seconds since 1970; 0 for none.
    long long last_modified = 0;

    static HttpResponse json(int status, const Json& body);
};

// Sends the answer to a request; callable once, from any thread.
using HttpReply = std::function<void(HttpResponse)>;

struct HttpRoute {
    // GET routes answer HEAD too.
    std::string method;
    // The whole path (without the query), where {id} stands for a run's
    // number (1 to 18 digits), each into the request's captures.
    std::string path;
    // Run once the head is in, on a thread of the front's, before the body
    // is read: an answer refuses the request with its body unread. Must
    // not block.
    std::function<std::optional<HttpResponse>(HttpRequest&)> before_body;
    // Run on a thread of the front's with the whole request; must not
    // block, so it hands its work to a pool that replies when done.
    std::function<void(HttpRequest, HttpReply)> handle;
};

struct HttpLimits {
    std::size_t max_connections = 10000;
    std::size_t head_fields = 64;
    std::size_t head_bytes = 16 * 1024;
    std::uint64_t body_bytes = 1 << 20;
    std::chrono::milliseconds idle_time{5000};
    std::chrono::milliseconds request_time{10000};
    // The longest an answer may wait on a client that reads nothing.
    std::chrono::milliseconds write_time{30000};
};

class HttpFront {
public:
    explicit HttpFront(HttpLimits limits);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    void add(HttpRoute route);
    // Called with each request before its route, on any of the front's
    // threads: where a trusted proxy's X-Forwarded-For would set the
    // client.
    void on_request(std::function<void(HttpRequest&)> hook);
    // Called with each answer as it is logged, with the time it took, on
    // any of the front's threads.
    void on_answered(std::function<void(const HttpRequest&, const HttpResponse&, std::chrono::microseconds)> hook);

    // Binds and listens; the problem when it cannot, empty when it can.
    std::string listen(const std::string& host, int port);
    // The listening socket, for a signal handler to shut: no connection
    // is taken from the moment it is.
    int listening_socket();
    // Serves on this thread and threads - 1 more until finish() is done.
    void run(int threads);
    // From any thread: takes no more connections and closes the idle
    // ones; the requests under way are answered, each connection closed
    // after its answer.
    void stop_accepting();
    // From any thread, after stop_accepting(): waits up to `most` for the
    // connections under way to end, then ends run().
    void finish(std::chrono::milliseconds most);

    // The front's state, known to http_front.cpp alone.
    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

#endif
