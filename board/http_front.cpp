/*
 * Accepts connections and takes each through a cycle: wait idle, read a head, choose a route, read
 * the body, hand the request to a handler, write the answer, then wait again or close. A
 * connection's steps run one after another on its own strand, and its phase tells late callbacks
 * that they no longer apply. The handler may reply from another thread; the reply is posted back
 * to the strand. Idle connections stand in a shared list, oldest first, from which they are closed
 * when room is needed or the server stops. Routes and hooks are read without a lock, so they must
 * be set before run().
 */
#include "http_front.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <list>
#include <mutex>
#include <random>
#include <thread>

#include "http_conventions.h"
#include "json.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

using Clock = std::chrono::steady_clock;

// What a connection may hold of a request's bytes at once: a whole head,
// and the part of a body read ahead of the parser.
constexpr std::size_t READ_BUFFER_BYTES = 64 * 1024;
// A head is read into as little as it takes, so that thousands of
// connections sending half a request hold little; a body comes in reads
// of this size, which keeps the reads of a whole replay few.
constexpr std::size_t BODY_READ_BYTES = 32 * 1024;
// Both the capacity of the draining buffer and the size asked of it: a flat_buffer throws when
// asked for more than its capacity. Sixteen full reads reach LINGER_BYTES.
constexpr std::size_t DRAIN_READ_BYTES = 16 * 1024;
// A file goes out in pieces of this size.
constexpr std::size_t FILE_CHUNK_BYTES = 64 * 1024;
// What a refused body still in flight may hold of a connection before it
// is closed: the client reads the answer once it stops sending, and a close
// with unread bytes would reset the connection and could take the answer
// with it. Room for a whole replay.
constexpr auto LINGER_TIME = std::chrono::seconds(1);
constexpr std::size_t LINGER_BYTES = 256 * 1024;
// A text shorter than this is sent as it is.
constexpr std::size_t GZIP_FROM_BYTES = 1024;
// After accept() fails for want of descriptors, the pause before the next.
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(50);
// A client's longer id is not shortened but replaced by one made here.
constexpr std::size_t MOST_REQUEST_ID = 64;
// One year in seconds: 365 * 86,400. A client holding such an answer need not ask again, so the
// content under that address must not change.
constexpr const char* IMMUTABLE = "public, max-age=31536000, immutable";
constexpr const char* JSON_TYPE = "application/json";

// Gives 0 to 15, or -1 for any other character. Setting bit 0x20 turns upper case into lower: 'C'
// (0x43) becomes 'c' (0x63) and gives 12.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes a key or value of a query: "a%2Fb+c" becomes "a/b c". A '%' without two hex digits after
// it stays as it is instead of failing. A plus means a space only in queries, so this does not
// suit paths.
std::string percent_decoded(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0
                   && hex_digit(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What the log shows of a text from a request: what is not printable
// ASCII as %XX, so that a request cannot forge lines of the log or break
// its fields; spaces too, but in a quoted field.
std::string loggable(std::string_view text, bool quoted = false)
{
    std::string out;
    for (unsigned char c : text) {
        // The percent sign is escaped too, so that an escape made here can be told from one the
        // client sent: "%41" is logged as "%2541".
        if ((c > 0x20 || (quoted && c == 0x20)) && c < 0x7f && c != '%' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string log_time()
{
    auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from one reading of the clock; two readings could straddle a
    // second and give a time nearly a second off.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::size_t used = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + used, sizeof text - used, ".%03dZ", static_cast<int>(ms % 1000));
    return text;
}

// A path against a route's pattern; what stood for each {id} into
// captures.
bool path_matches(std::string_view pattern, std::string_view path, std::vector<std::string>& captures)
{
    constexpr std::string_view ID = "{id}";
    constexpr std::size_t MOST_ID_DIGITS = 18;
    captures.clear();
    while (!pattern.empty()) {
        // "/x/{id}/y" against "/x/42/y" captures "42". The digits are taken greedily, and at most
        // 18 of them, so a capture always fits a signed 64-bit number.
        if (pattern.substr(0, ID.size()) == ID) {
            std::size_t digits = 0;
            while (digits < path.size() && path[digits] >= '0' && path[digits] <= '9')
                ++digits;
            if (digits == 0 || digits > MOST_ID_DIGITS)
                return false;
            captures.emplace_back(path.substr(0, digits));
            pattern.remove_prefix(ID.size());
            path.remove_prefix(digits);
        } else {
            if (path.empty() || path.front() != pattern.front())
                return false;
            pattern.remove_prefix(1);
            path.remove_prefix(1);
        }
    }
    // The pattern must cover the whole path: "/x" does not match "/x/". On a mismatch captures may
    // hold ids found so far, which is why the caller gives each candidate a vector of its own.
    return path.empty();
}

bool sane_request_id(const std::string& id)
{
    // An accepted id goes into the answer's head and the log without escaping, so the characters
    // allowed must not include line breaks, blanks or quotes.
    return !id.empty() && id.size() <= MOST_REQUEST_ID
           && id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-")
                  == std::string::npos;
}

// Gives "-" when the peer is already gone. An IPv4 client that arrives on an IPv6 socket is shown
// in plain IPv4 form, so one client has one spelling whichever way the server listens.
std::string client_of(const tcp::socket& socket)
{
    error_code ec;
    auto address = socket.remote_endpoint(ec).address();
    if (ec)
        return "-";
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

// The request's head and body as the front takes them: each field counted
// and checked as it comes, the body into the request as it comes.
class RequestParser : public http::basic_parser<true> {
public:
    // Keeps a reference to the limits, so they must outlive the parser; the front's own copy does.
    explicit RequestParser(const HttpLimits& limits) : limits_(limits)
    {
        // Beast enforces these two and reports header_limit or body_limit, which read_failed()
        // turns into 431 and 413.
        header_limit(static_cast<std::uint32_t>(limits.head_bytes));
        body_limit(limits.body_bytes);
    }

    HttpRequest request;
    // Tells the two causes of a header_limit error apart: too many fields, or too many bytes.
    bool too_many_fields = false;

private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int version,
                         error_code& ec) override
    {
        request.method = std::string(method);
        request.version = static_cast<unsigned>(version);
        std::string_view origin(target.data(), target.size());
        // The absolute form a proxy may send: the path is what follows
        // the authority.
        for (std::string_view scheme : {"http://", "https://"}) {
            if (origin.size() > scheme.size() && same_ignoring_case(origin.substr(0, scheme.size()), scheme)) {
                auto slash = origin.find('/', scheme.size());
                origin = slash == std::string_view::npos ? std::string_view("/") : origin.substr(slash);
            }
        }
        // The lone "*" is let through for OPTIONS, which may ask about the server as a whole.
        if (origin.empty() || (origin.front() != '/' && origin != "*")) {
            ec = http::error::bad_target;
            return;
        }
        request.target = std::string(origin);
        auto question = origin.find('?');
        // The path is kept undecoded, and routes are matched against it in that form.
        request.path = std::string(origin.substr(0, question));
        if (question != std::string_view::npos)
            request.query = std::string(origin.substr(question + 1));
    }

    void on_response_impl(int, beast::string_view, int, error_code& ec) override { ec = http::error::bad_version; }

    void on_field_impl(http::field field, beast::string_view name, beast::string_view value, error_code& ec) override
    {
        // Counted before it is stored: with a limit of 100, the 101st field ends the parse.
        if (++fields_ > limits_.head_fields) {
            too_many_fields = true;
            ec = http::error::header_limit;
            return;
        }
        std::string_view text(value.data(), value.size());
        // Only chunked is a coding this server can undo; a body in any other
        // could not be measured.
        if (field == http::field::transfer_encoding && !same_ignoring_case(without_blanks(text), "chunked")) {
            ec = http::error::bad_transfer_encoding;
            return;
        }
        // With two Host fields, different readers could take different ones, so the request is
        // refused.
        if (field == http::field::host && ++hosts_ > 1) {
            ec = http::error::bad_value;
            return;
        }
        request.headers.emplace_back(std::string(name), std::string(text));
    }

    void on_header_impl(error_code& ec) override
    {
        // HTTP/1.1 requires a Host field; 1.0 may leave it out.
        if (request.version == 11 && hosts_ == 0)
            ec = http::error::bad_field;
    }

    void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override
    {
        // A chunked body has no length in advance and grows as it comes.
        if (length)
            request.body.reserve(static_cast<std::size_t>(*length));
    }

    std::size_t on_body_impl(beast::string_view bytes, error_code&) override
    {
        request.body.append(bytes.data(), bytes.size());
        return bytes.size();
    }

    void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}

    // Chunks are joined into the same body, so a handler cannot tell a chunked request from one
    // with a length. The returned count tells the parser that all the bytes were taken.
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view bytes, error_code&) override
    {
        request.body.append(bytes.data(), bytes.size());
        return bytes.size();
    }

    void on_finish_impl(error_code&) override {}

    const HttpLimits& limits_;
    std::size_t fields_ = 0;
    int hosts_ = 0;
};

// What an answer needs of its request once the request has gone to its
// handler.
struct Asked {
    // The dash is what the log shows when the request line could not be read. Being neither GET
    // nor HEAD, it also keeps conditions and ranges out of such an answer.
    std::string method = "-";
    std::string target = "-";
    std::string user_agent;
    std::string if_none_match;
    std::string if_modified_since;
    std::string range;
    std::string if_range;
    bool gzip = false;
    // Stays false until a head is read whole, so a request that fails before then ends its
    // connection.
    bool keep_alive = false;
    unsigned version = 11;
};

} // namespace

// The first field of that name wins. A missing field and an empty one both give an empty string;
// has_header() tells them apart.
std::string HttpRequest::header(std::string_view name) const
{
    for (const auto& [field, value] : headers)
        if (same_ignoring_case(field, name))
            return value;
    return {};
}

bool HttpRequest::has_header(std::string_view name) const
{
    for (const auto& header : headers)
        if (same_ignoring_case(header.first, name))
            return true;
    return false;
}

// Keys are decoded before they are compared, and the first match wins. In "a=1&b", b gives an
// empty string, while an absent key gives nullopt.
std::optional<std::string> HttpRequest::param(std::string_view key) const
{
    std::string_view rest = query;
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        auto equals = pair.find('=');
        if (percent_decoded(pair.substr(0, equals)) == key)
            return equals == std::string_view::npos ? std::string() : percent_decoded(pair.substr(equals + 1));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    }
    return std::nullopt;
}

HttpResponse HttpResponse::json(int status, const Json& body)
{
    HttpResponse response;
    response.status = status;
    response.type = JSON_TYPE;
    response.body = json_text(body);
    return response;
}

class Connection;

class HttpFront::Impl {
public:
    explicit Impl(HttpLimits limits)
        : limits_(limits), working_(asio::make_work_guard(io_)), acceptor_(asio::make_strand(io_)),
          pause_(acceptor_.get_executor())
    {
        std::random_device seed;
        id_prefix_ = seed();
    }
    // The connections still waiting on the context are destroyed with it,
    // after the lists they would leave.
    ~Impl() { dying_ = true; }

    void accept();
    void opened();
    void closed();
    void make_idle(const std::shared_ptr<Connection>& connection);
    void make_busy(Connection* connection);
    // Asks the connection idle longest to close; false when none is idle.
    bool close_oldest_idle();
    // The random prefix differs from process to process, so ids from before and after a restart
    // are unlikely to meet. Prefix 1a2b3c4d and the first request give "1a2b3c4d00000001". The
    // counter is atomic because connections on several threads draw from it.
    std::string next_request_id()
    {
        char id[32];
        std::snprintf(id, sizeof id, "%08x%08llx", id_prefix_, static_cast<unsigned long long>(++requests_));
        return id;
    }

    bool dying_ = false;
    HttpLimits limits_;
    // Declared before the work guard, the acceptor and the timer, which are built on it: members
    // are constructed in this order and destroyed in reverse.
    asio::io_context io_;
    // A connection whose handler is at work has nothing waiting on the
    // context; the context runs until finish() all the same.
    asio::executor_work_guard<asio::io_context::executor_type> working_;
    tcp::acceptor acceptor_;
    asio::steady_timer pause_;
    // A connection reading a body holds a pointer to its route in this vector, so adding a route
    // while the context runs could leave that pointer dangling.
    std::vector<HttpRoute> routes_;
    // Both hooks are called on the strands of connections, so with several threads they may run at
    // the same time and must guard what they share.
    std::function<void(HttpRequest&)> on_request_;
    std::function<void(const HttpRequest&, const HttpResponse&, std::chrono::microseconds)> on_answered_;
    // Each connection's work runs on a strand of its own, on any of the
    // context's threads; what the connections share is under this lock.
    std::mutex connections_mutex_;
    // Longest idle first. The pointers are weak, so standing in the list does not keep a
    // connection alive.
    std::list<std::weak_ptr<Connection>> idle_;
    std::size_t open_ = 0;
    std::condition_variable finished_;
    // Atomic because connections read it on their strands while another thread may set it.
    std::atomic<bool> stopping_{false};
    unsigned id_prefix_ = 0;
    std::atomic<unsigned long long> requests_{0};
};

namespace {

// The usual round is IDLE, READING, HANDLING, WRITING and back to IDLE. A refusal goes from
// READING straight to WRITING; an answer that ends the connection goes on to LINGERING and then
// CLOSED. Callbacks compare the phase with the one they were started in and do nothing if it has
// moved on.
enum class Phase { IDLE, READING, HANDLING, WRITING, LINGERING, CLOSED };

} // namespace

// Owned by its own pending callbacks: each holds a shared pointer, as does the reply given to a
// handler. When the last one goes, the destructor closes the socket. All members but the idle-list
// fields belong to the connection's strand.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // The timer takes the socket's executor, so its callbacks run on the same strand as the reads
    // and writes.
    Connection(HttpFront::Impl& front, tcp::socket socket)
        : front_(front), socket_(std::move(socket)), timer_(socket_.get_executor())
    {
    }
    ~Connection() { close_now(); }

    void start() { wait_for_request(); }
    void close_now();
    // From any thread: closes the connection if it is still idle.
    void close_if_idle()
    {
        // The phase may be read only on the strand, so the check is posted there. By the time it
        // runs a request may have arrived, and the connection is then left open.
        asio::post(socket_.get_executor(), [self = shared_from_this()] {
            if (self->phase_ == Phase::IDLE)
                self->close_now();
        });
    }

    // Where the connection stands in the front's list of idle ones, under
    // the front's lock.
    std::list<std::weak_ptr<Connection>>::iterator idle_place;
    bool listed_idle = false;

private:
    void arm(std::chrono::milliseconds after);
    void on_deadline();
    void wait_for_request();
    void read_head();
    void on_head(error_code ec);
    void on_body(error_code ec);
    void read_failed(error_code ec);
    void route();
    void hand_over(const HttpRoute& route);
    void answer(HttpResponse response, bool body_unread = false);
    void refuse(int status, const std::string& message, bool body_unread)
    {
        answer(HttpResponse::json(status, json_error(message)), body_unread);
    }
    void send_head_and_body();
    void send_file_part();
    void sent(error_code ec);
    void linger();
    void drain();
    void log(const HttpResponse& response);
    HttpReply make_reply();

    HttpFront::Impl& front_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    // Grows with each new or dropped deadline; see arm().
    unsigned timer_generation_ = 0;
    Phase phase_ = Phase::IDLE;
    bool deadline_passed_ = false;
    std::unique_ptr<beast::flat_buffer> buffer_;
    std::unique_ptr<RequestParser> parser_;
    Clock::time_point started_;
    Asked asked_;
    std::string client_;
    std::string request_id_;
    // The answer being written.
    HttpResponse response_;
    std::string head_;
    // A view into response_.body, which must stay unchanged until the write has finished.
    std::string_view body_part_;
    int file_ = -1;
    std::uint64_t file_offset_ = 0;
    std::uint64_t file_left_ = 0;
    std::vector<char> chunk_;
    // The body bytes the log reports: 0 for HEAD, though the head still states the full length.
    std::uint64_t body_bytes_ = 0;
    bool close_after_ = false;
    bool linger_after_ = false;
    std::size_t lingered_ = 0;
};

// May be called repeatedly: the phase check lets only the first call through, so the file is
// closed once and the count of open connections falls once. Callbacks still pending come back with
// an error and find the phase CLOSED. While the front is being destroyed it touches nothing, since
// the list and lock it would use are already gone.
void Connection::close_now()
{
    if (phase_ == Phase::CLOSED || front_.dying_)
        return;
    front_.make_busy(this);
    phase_ = Phase::CLOSED;
    timer_.cancel();
    error_code ignored;
    socket_.close(ignored);
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
    // Comes last, since the final connection's call wakes finish(), which then stops the context.
    front_.closed();
}

void Connection::arm(std::chrono::milliseconds after)
{
    // Cancelling cannot recall a callback that is already queued with success. Such a callback
    // carries an older number than the current one and is ignored, so an expired deadline cannot
    // strike the next phase.
    unsigned generation = ++timer_generation_;
    timer_.expires_after(after);
    timer_.async_wait([self = shared_from_this(), generation](error_code ec) {
        if (!ec && generation == self->timer_generation_)
            self->on_deadline();
    });
}

// Only a request still being read gets an answer when its time is up. In the other timed phases
// there is no request to answer, or the client is not taking what is sent, so the connection just
// closes.
void Connection::on_deadline()
{
    switch (phase_) {
    case Phase::READING:
        // The read ends cancelled and answers 408.
        deadline_passed_ = true;
        socket_.cancel();
        break;
    case Phase::IDLE:
    case Phase::WRITING:
    case Phase::LINGERING:
        close_now();
        break;
    case Phase::HANDLING:
    case Phase::CLOSED:
        break;
    }
}

void Connection::wait_for_request()
{
    // A connection that finished its answer during shutdown ends here instead of waiting for more.
    if (front_.stopping_) {
        close_now();
        return;
    }
    // Bytes of the next request already read come first.
    if (buffer_ && buffer_->size() > 0) {
        read_head();
        return;
    }
    // An idle connection holds no buffer, only its socket and timer.
    buffer_.reset();
    phase_ = Phase::IDLE;
    front_.make_idle(shared_from_this());
    arm(front_.limits_.idle_time);
    // Waits until the socket is readable without reading anything, which is why no buffer is
    // needed yet. The client closing its side also wakes it, and the read that follows reports
    // that.
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
        if (self->phase_ != Phase::IDLE)
            return;
        if (ec) {
            self->close_now();
            return;
        }
        self->read_head();
    });
}

void Connection::read_head()
{
    front_.make_busy(this);
    phase_ = Phase::READING;
    deadline_passed_ = false;
    started_ = Clock::now();
    // The connection is used again, so what the last request asked must go: a left-over Range or
    // If-None-Match would shape this answer.
    asked_ = Asked{};
    request_id_.clear();
    // A buffer that is still here holds the beginning of this request, read together with the one
    // before.
    if (!buffer_)
        buffer_ = std::make_unique<beast::flat_buffer>(READ_BUFFER_BYTES);
    parser_ = std::make_unique<RequestParser>(front_.limits_);
    // The whole request, head and body, within its time of the first byte.
    arm(front_.limits_.request_time);
    http::async_read_header(socket_, *buffer_, *parser_,
                            [self = shared_from_this()](error_code ec, std::size_t) { self->on_head(ec); });
}

// Turns a failed read of a head or body into an answer, or into a silent close when nobody is left
// to answer. The answers pass true for an unread body, so the connection closes after them: where
// the next request would begin is not known.
void Connection::read_failed(error_code ec)
{
    if (parser_) {
        // Takes what was parsed before the failure, so that the log can name the request.
        asked_.method = parser_->request.method.empty() ? "-" : parser_->request.method;
        asked_.target = parser_->request.target.empty() ? "-" : parser_->request.target;
    }
    // True for Beast's own parse errors, as opposed to errors of the socket. The two exceptions
    // mean the client closed the connection, before or within a request.
    bool not_http = ec.category() == make_error_code(http::error::bad_method).category()
                    && ec != http::error::end_of_stream && ec != http::error::partial_message;
    // Tested first: the deadline cancels the read, whose error would otherwise look like a client
    // that went away.
    if (deadline_passed_) {
        refuse(408, "the request did not come whole within "
                        + std::to_string(front_.limits_.request_time.count() / 1000) + " s",
               true);
    } else if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
        refuse(431,
               parser_ && parser_->too_many_fields
                   ? "more than " + std::to_string(front_.limits_.head_fields) + " header fields"
                   : "a request head larger than " + std::to_string(front_.limits_.head_bytes) + " bytes",
               true);
    } else if (ec == http::error::body_limit) {
        refuse(413, "larger than a request here can be (" + std::to_string(front_.limits_.body_bytes) + " bytes)", true);
    } else if (not_http) {
        refuse(400, "not an HTTP/1.1 request this server can take (" + ec.message() + ")", true);
    } else {
        // The client went away, or closed before a whole request.
        close_now();
    }
}

// Notes what the answer and the log will need, since the request itself moves to the handler
// later. Then come the front's hook and the check of the version, and last the routing.
void Connection::on_head(error_code ec)
{
    if (phase_ != Phase::READING)
        return;
    if (ec) {
        read_failed(ec);
        return;
    }
    HttpRequest& request = parser_->request;
    client_ = client_of(socket_);
    request.client = client_;
    std::string given_id = request.header("X-Request-Id");
    // A usable id from the client is kept, so that one request can be followed through the logs of
    // several servers.
    request.id = sane_request_id(given_id) ? given_id : front_.next_request_id();
    request_id_ = request.id;
    asked_.method = request.method;
    asked_.target = request.target;
    asked_.user_agent = request.header("User-Agent");
    asked_.if_none_match = request.header("If-None-Match");
    asked_.if_modified_since = request.header("If-Modified-Since");
    asked_.range = request.header("Range");
    asked_.if_range = request.header("If-Range");
    asked_.gzip = accepts_gzip(request.header("Accept-Encoding"));
    asked_.keep_alive = parser_->keep_alive();
    asked_.version = request.version;
    if (front_.on_request_)
        front_.on_request_(request);
    // The hook may have changed the client, so it is read back for the log.
    client_ = request.client;
    if (request.version != 10 && request.version != 11) {
        refuse(505, "only HTTP/1.0 and HTTP/1.1 are served here", true);
        return;
    }
    route();
}

void Connection::route()
{
    HttpRequest& request = parser_->request;
    // False when the request has no body, or when the body already came in with the head.
    bool body_unread = !parser_->is_done();
    std::vector<std::string> allowed;
    const HttpRoute* chosen = nullptr;
    std::vector<std::string> captures;
    // Goes on after the first match, which is the one that serves, because a 405 or OPTIONS answer
    // must list every method the path takes.
    for (const HttpRoute& candidate : front_.routes_) {
        std::vector<std::string> found;
        if (!path_matches(candidate.path, request.path, found))
            continue;
        allowed.push_back(candidate.method);
        if (candidate.method == "GET")
            allowed.push_back("HEAD");
        // A GET route serves HEAD as well; answer() then leaves the body out.
        bool fits = candidate.method == request.method || (candidate.method == "GET" && request.method == "HEAD");
        if (fits && !chosen) {
            chosen = &candidate;
            captures = std::move(found);
        }
    }
    // GET and POST routes on one path give "GET, HEAD, POST, OPTIONS".
    auto allow = [&allowed] {
        std::string list;
        for (const std::string& method : allowed)
            list += (list.empty() ? "" : ", ") + method;
        return list + (list.empty() ? "OPTIONS" : ", OPTIONS");
    };
    // Answered here before the chosen route is looked at, so an OPTIONS request for a known path
    // does not reach a handler.
    if (request.method == "OPTIONS" && (!allowed.empty() || request.path == "*")) {
        HttpResponse response;
        response.status = 204;
        response.headers.emplace_back("Allow", request.path == "*" ? "GET, HEAD, POST, DELETE, OPTIONS" : allow());
        answer(std::move(response), body_unread);
        return;
    }
    if (!chosen && allowed.empty()) {
        refuse(404, "no such page", body_unread);
        return;
    }
    // The path is known but not with this method, hence 405 and not 404.
    if (!chosen) {
        HttpResponse response = HttpResponse::json(405, json_error(request.method + " is not taken here"));
        response.headers.emplace_back("Allow", allow());
        answer(std::move(response), body_unread);
        return;
    }
    request.captures = std::move(captures);
    // Lets a route refuse from the head and captures alone, before the client sends a large body.
    // Being ahead of the Expect step, it also spares a waiting client the upload.
    if (chosen->before_body) {
        auto refusal = chosen->before_body(request);
        if (refusal) {
            answer(std::move(*refusal), body_unread);
            return;
        }
    }
    std::string expect = request.header("Expect");
    if (!expect.empty() && !same_ignoring_case(expect, "100-continue")) {
        refuse(417, "only Expect: 100-continue is understood", body_unread);
        return;
    }
    if (!body_unread) {
        hand_over(*chosen);
        return;
    }
    // Captures the route by pointer and the connection by shared pointer, since this may run only
    // after the interim answer has been written. The request's deadline goes on running meanwhile.
    auto read_body = [self = shared_from_this(), chosen] {
        self->buffer_->reserve(BODY_READ_BYTES);
        http::async_read(self->socket_, *self->buffer_, *self->parser_, [self, chosen](error_code ec, std::size_t) {
            if (self->phase_ != Phase::READING)
                return;
            if (ec) {
                self->read_failed(ec);
                return;
            }
            self->hand_over(*chosen);
        });
    };
    if (expect.empty()) {
        read_body();
        return;
    }
    // Static because async_write does not copy the bytes; a local string would be gone before the
    // write ends.
    static const std::string CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(socket_, asio::buffer(CONTINUE),
                      [self = shared_from_this(), read_body](error_code ec, std::size_t) {
                          if (self->phase_ != Phase::READING)
                              return;
                          if (ec)
                              self->read_failed(ec);
                          else
                              read_body();
                      });
}

// The reply may be called from any thread. Its flag is shared between copies of the reply, so only
// the first call counts. If a handler drops the reply unused, the last hold on the connection goes
// with it, and the socket closes.
HttpReply Connection::make_reply()
{
    auto once = std::make_shared<std::atomic<bool>>(false);
    return [self = shared_from_this(), once](HttpResponse response) {
        if (once->exchange(true))
            return;
        // Answering touches members that belong to the strand, so it is posted there even when the
        // handler replies at once.
        asio::post(self->socket_.get_executor(), [self, response = std::move(response)]() mutable {
            if (self->phase_ == Phase::HANDLING)
                self->answer(std::move(response));
        });
    };
}

void Connection::hand_over(const HttpRoute& route)
{
    phase_ = Phase::HANDLING;
    // No clock while the handler works: its pool bounds it.
    ++timer_generation_;
    timer_.cancel();
    // The request leaves the parser, which is then freed, so a slow handler does not hold the
    // parser's memory as well.
    HttpRequest request = std::move(parser_->request);
    parser_.reset();
    route.handle(std::move(request), make_reply());
}

// Decides everything about an answer before its first byte goes out, in an order that matters: the
// file's size and tag, then conditions, ranges, compression and finally the head. Each step may
// change the status, the size or the body that the later ones use. The caller's references into
// the request are dead afterwards, because the parser goes away here.
void Connection::answer(HttpResponse response, bool body_unread)
{
    ++timer_generation_;
    timer_.cancel();
    phase_ = Phase::WRITING;
    parser_.reset();
    response_ = std::move(response);
    HttpResponse& r = response_;
    bool head_only = asked_.method == "HEAD";
    bool conditional_get = asked_.method == "GET" || head_only;
    std::uint64_t size = r.body.size();
    if (!r.file.empty()) {
        // Opened once and kept: size, time and content all come from this descriptor, even if
        // another file takes over the path meanwhile.
        file_ = ::open(r.file.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st;
        if (file_ < 0 || fstat(file_, &st) != 0) {
            if (file_ >= 0)
                ::close(file_);
            file_ = -1;
            r = HttpResponse::json(503, json_error("the file is not there any more; try again"));
            r.headers.emplace_back("Retry-After", "1");
            size = r.body.size();
        } else {
            size = static_cast<std::uint64_t>(st.st_size);
            // A tag or date set by the handler wins over the file's own; 0 means no date was set.
            if (r.etag.empty())
                r.etag = entity_tag_of_file(st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
            if (r.last_modified == 0)
                r.last_modified = st.st_mtim.tv_sec;
        }
    }
    // Only a 200 may be kept for a year, so an error under the same address is not. This follows
    // the file step, since a file has its tag by now and the hash is needed only for a body in
    // memory.
    if (r.immutable && r.status == 200) {
        if (r.etag.empty())
            r.etag = entity_tag_of(r.body);
        r.headers.emplace_back("Cache-Control", IMMUTABLE);
    }
    std::uint64_t first = 0;
    std::uint64_t length = size;
    if (r.status == 200 && conditional_get) {
        bool not_modified = false;
        // If-None-Match takes precedence: when it is sent, If-Modified-Since is ignored, even if
        // there is no tag to compare.
        if (!asked_.if_none_match.empty() && !r.etag.empty()) {
            not_modified = none_match_hits(asked_.if_none_match, r.etag);
        } else if (asked_.if_none_match.empty() && !asked_.if_modified_since.empty() && r.last_modified > 0) {
            auto since = parse_http_date(asked_.if_modified_since);
            // An unreadable date gives nullopt, and the content is sent in full.
            not_modified = since && r.last_modified <= *since;
        }
        if (not_modified) {
            r.status = 304;
            length = 0;
        } else if (r.immutable) {
            r.headers.emplace_back("Accept-Ranges", "bytes");
            // If-Range must equal the current tag or date exactly; otherwise the client's earlier
            // part is of other content and it gets the whole.
            bool range_holds = asked_.if_range.empty() || asked_.if_range == r.etag
                               || (r.last_modified > 0 && asked_.if_range == http_date(r.last_modified));
            ByteRange part;
            RangeAsk ask = asked_.range.empty() || !range_holds ? RangeAsk::WHOLE : parse_range(asked_.range, size, part);
            if (ask == RangeAsk::PART) {
                r.status = 206;
                first = part.first;
                length = part.length;
                // Bytes 500 to 999 of 1000 read "bytes 500-999/1000": the last position is
                // included, hence the minus one.
                r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-"
                                                            + std::to_string(first + length - 1) + "/"
                                                            + std::to_string(size));
            } else if (ask == RangeAsk::UNSATISFIABLE) {
                if (file_ >= 0)
                    ::close(file_);
                file_ = -1;
                r = HttpResponse::json(416, json_error("no such range of the content"));
                // The header needs the size of the content, so it is written before size takes on
                // that of the error text.
                r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                size = length = r.body.size();
            }
        }
    }
    if (!r.etag.empty() && (r.status == 200 || r.status == 206 || r.status == 304))
        r.headers.emplace_back("ETag", r.etag);
    if (r.last_modified > 0 && (r.status == 200 || r.status == 206 || r.status == 304))
        r.headers.emplace_back("Last-Modified", http_date(r.last_modified));
    if (compressible(r.type)) {
        // Sent even when this answer is not compressed, so that a cache does not give one client's
        // form to another that cannot read it.
        r.headers.emplace_back("Vary", "Accept-Encoding");
        // Only whole bodies in memory are packed. A part is excluded because its positions count
        // bytes of the unpacked content.
        if (asked_.gzip && file_ < 0 && r.status != 206 && r.status != 304 && r.body.size() >= GZIP_FROM_BYTES) {
            std::string packed = gzipped(r.body);
            if (!packed.empty()) {
                r.body = std::move(packed);
                r.headers.emplace_back("Content-Encoding", "gzip");
                size = length = r.body.size();
            }
        }
    }
    bool no_body = r.status == 204 || r.status == 304;
    if (no_body)
        length = 0;
    linger_after_ = body_unread;
    // After an unread body the next bytes would be taken for a request, so the connection cannot
    // be used again. The same holds after 400, 408 and 431, where the end of the request was not
    // found.
    close_after_ = body_unread || front_.stopping_ || !asked_.keep_alive || r.status == 400 || r.status == 408
                   || r.status == 431 || r.status == 505;
    head_ = "HTTP/1.1 " + std::to_string(r.status) + " " + reason_phrase(r.status) + "\r\n";
    head_ += "Date: " + http_date(std::time(nullptr)) + "\r\n";
    if (!request_id_.empty())
        head_ += "X-Request-Id: " + request_id_ + "\r\n";
    if (!r.type.empty() && !no_body)
        head_ += "Content-Type: " + r.type + "\r\n";
    for (const auto& [name, value] : r.headers)
        head_ += name + ": " + value + "\r\n";
    // HEAD gets the length that GET would have. 204 and 304 have no body and state none.
    if (r.status != 204 && r.status != 304)
        head_ += "Content-Length: " + std::to_string(length) + "\r\n";
    if (close_after_)
        head_ += "Connection: close\r\n";
    else if (asked_.version == 10)
        head_ += "Connection: keep-alive\r\n";
    head_ += "\r\n";
    body_bytes_ = head_only || no_body ? 0 : length;
    // With first 500 and length 500, reading starts at offset 500 and stops after 500 bytes; a
    // whole file starts at 0.
    if (file_ >= 0 && body_bytes_ > 0) {
        file_offset_ = first;
        file_left_ = length;
        body_part_ = {};
    } else {
        // A HEAD or 304 answer needed the file only for its size and tag.
        if (file_ >= 0)
            ::close(file_);
        file_ = -1;
        // Taken only now, after compression may have replaced the body the view points into.
        body_part_ = body_bytes_ > 0 ? std::string_view(r.body).substr(first, length) : std::string_view();
    }
    send_head_and_body();
}

void Connection::send_head_and_body()
{
    arm(front_.limits_.write_time);
    // The head and a body in memory go out in one write. For a file the second piece is empty, and
    // the content follows in pieces once the head is sent. The array only refers to the bytes, so
    // they live in members.
    std::array<asio::const_buffer, 2> pieces{asio::buffer(head_), asio::buffer(body_part_.data(), body_part_.size())};
    asio::async_write(socket_, pieces, [self = shared_from_this()](error_code ec, std::size_t) {
        if (self->phase_ != Phase::WRITING)
            return;
        if (ec) {
            self->close_now();
            return;
        }
        if (self->file_ >= 0)
            self->send_file_part();
        else
            self->sent(ec);
    });
}

// Sends one piece and calls itself again when it is written, so a file of any size takes one piece
// of memory. With 150,000 bytes left, the pieces are 65,536, 65,536 and 18,928.
void Connection::send_file_part()
{
    if (file_left_ == 0) {
        sent({});
        return;
    }
    chunk_.resize(FILE_CHUNK_BYTES);
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(file_left_, chunk_.size()));
    // A short read is fine, since offset and remainder move by what was read. Zero means the file
    // has become shorter than its stated length.
    ssize_t got = pread(file_, chunk_.data(), want, static_cast<off_t>(file_offset_));
    if (got <= 0) {
        // Cut short: the length sent cannot be kept, so the connection ends.
        close_now();
        return;
    }
    file_offset_ += static_cast<std::uint64_t>(got);
    file_left_ -= static_cast<std::uint64_t>(got);
    // The clock starts anew with each piece, so a large file may take long as long as the client
    // keeps reading.
    arm(front_.limits_.write_time);
    asio::async_write(socket_, asio::buffer(chunk_.data(), static_cast<std::size_t>(got)),
                      [self = shared_from_this()](error_code ec, std::size_t) {
                          if (self->phase_ != Phase::WRITING)
                              return;
                          if (ec)
                              self->close_now();
                          else
                              self->send_file_part();
                      });
}

// Reached only when an answer has been written whole. The log line comes before the response is
// cleared, because it reports its status.
void Connection::sent(error_code)
{
    if (file_ >= 0)
        ::close(file_);
    file_ = -1;
    chunk_ = {};
    log(response_);
    response_ = HttpResponse{};
    head_.clear();
    if (close_after_) {
        linger();
        return;
    }
    wait_for_request();
}

void Connection::linger()
{
    phase_ = Phase::LINGERING;
    error_code ignored;
    // Ends the sending side first, so the client sees the end of the answer while its own bytes
    // are still being taken in.
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    // Set once for the whole of the draining: drain() does not renew it, so a client that keeps
    // sending cannot stretch the time.
    arm(std::chrono::duration_cast<std::chrono::milliseconds>(LINGER_TIME));
    lingered_ = 0;
    buffer_ = std::make_unique<beast::flat_buffer>(DRAIN_READ_BYTES);
    drain();
}

// Reads and throws away until the client closes, an error comes or the byte limit is reached; the
// deadline ends it otherwise.
void Connection::drain()
{
    buffer_->clear();
    socket_.async_read_some(buffer_->prepare(DRAIN_READ_BYTES), [self = shared_from_this()](error_code ec,
                                                                                           std::size_t got) {
        if (self->phase_ != Phase::LINGERING)
            return;
        self->lingered_ += got;
        if (ec || self->lingered_ >= LINGER_BYTES)
            self->close_now();
        else
            self->drain();
    });
}

void Connection::log(const HttpResponse& response)
{
    // Counted from the start of reading the head, so it includes a slow upload and the writing of
    // the answer.
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
    std::printf("%s %s %s %s %d %llu %.1fms \"%s\" %s\n", log_time().c_str(), client_.empty() ? "-" : client_.c_str(),
                loggable(asked_.method).c_str(), loggable(asked_.target).c_str(), response.status,
                static_cast<unsigned long long>(body_bytes_), static_cast<double>(took.count()) / 1000.0,
                loggable(asked_.user_agent, true).c_str(), request_id_.empty() ? "-" : request_id_.c_str());
    std::fflush(stdout);
    if (front_.on_answered_) {
        // The hook gets only these four fields; headers, path and body are empty, since the
        // request itself went to the handler.
        HttpRequest asked;
        asked.method = asked_.method;
        asked.target = asked_.target;
        asked.client = client_;
        asked.id = request_id_;
        front_.on_answered_(asked, response, took);
    }
}

void HttpFront::Impl::opened()
{
    std::lock_guard<std::mutex> lock(connections_mutex_);
    ++open_;
}

void HttpFront::Impl::closed()
{
    std::lock_guard<std::mutex> lock(connections_mutex_);
    // Wakes finish() when the last connection has gone.
    if (--open_ == 0)
        finished_.notify_all();
}

void HttpFront::Impl::make_idle(const std::shared_ptr<Connection>& connection)
{
    std::lock_guard<std::mutex> lock(connections_mutex_);
    if (connection->listed_idle)
        return;
    // Added at the end, which keeps the list in order of idleness. A list iterator stays valid
    // while other entries come and go, so make_busy() can remove this one without a search.
    connection->idle_place = idle_.insert(idle_.end(), connection);
    connection->listed_idle = true;
}

void HttpFront::Impl::make_busy(Connection* connection)
{
    std::lock_guard<std::mutex> lock(connections_mutex_);
    if (!connection->listed_idle)
        return;
    idle_.erase(connection->idle_place);
    connection->listed_idle = false;
}

bool HttpFront::Impl::close_oldest_idle()
{
    // Declared outside the lock on purpose: if this turns out to be the last reference, the
    // destructor runs and takes the same lock, which would deadlock inside the block.
    std::shared_ptr<Connection> oldest;
    {
        std::lock_guard<std::mutex> lock(connections_mutex_);
        while (!oldest && !idle_.empty()) {
            oldest = idle_.front().lock();
            // The entry is about to be removed; without this, make_busy() would erase it a second
            // time through a stale iterator.
            if (oldest)
                oldest->listed_idle = false;
            idle_.pop_front();
        }
    }
    if (!oldest)
        return false;
    oldest->close_if_idle();
    return true;
}

// Takes one connection and then starts itself again. It runs on the acceptor's strand, as do the
// pause and the closing in stop_accepting(), so these do not overlap. Each new socket gets a
// strand of its own.
void HttpFront::Impl::accept()
{
    acceptor_.async_accept(asio::make_strand(io_), [this](error_code ec, tcp::socket socket) {
        if (!acceptor_.is_open() || stopping_)
            return;
        // The socket shut from outside (SIGTERM's handler): no more.
        if (ec == asio::error::invalid_argument || ec == asio::error::bad_descriptor)
            return;
        if (ec == asio::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system) {
            // Closing an idle connection frees a descriptor. The pause keeps the loop from
            // spinning while accept goes on failing.
            close_oldest_idle();
            pause_.expires_after(ACCEPT_PAUSE);
            pause_.async_wait([this](error_code) { accept(); });
            return;
        }
        std::size_t open = 0;
        {
            std::lock_guard<std::mutex> lock(connections_mutex_);
            open = open_;
        }
        // An idle connection is asked to close only at the limit, and the newcomer is then
        // admitted at once. The close is merely posted, so the count may stand above the limit for
        // a moment.
        if (!ec && open >= limits_.max_connections && !close_oldest_idle()) {
            // Every connection is at work: the newest waits no turn.
            error_code ignored;
            socket.close(ignored);
        } else if (!ec) {
            error_code ignored;
            // An answer goes out in a few writes (its head, its body): none
            // of them waits for the client's acknowledgement of the one
            // before.
            socket.set_option(tcp::no_delay(true), ignored);
            // Counted before the connection exists, because its closing counts down and could
            // otherwise come first.
            opened();
            std::make_shared<Connection>(*this, std::move(socket))->start();
        }
        accept();
    });
}

HttpFront::HttpFront(HttpLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs in order to delete it.
HttpFront::~HttpFront() = default;

// The order of adding matters: of two routes that fit a request, the earlier serves it.
void HttpFront::add(HttpRoute route)
{
    impl_->routes_.push_back(std::move(route));
}

void HttpFront::on_request(std::function<void(HttpRequest&)> hook)
{
    impl_->on_request_ = std::move(hook);
}

void HttpFront::on_answered(std::function<void(const HttpRequest&, const HttpResponse&, std::chrono::microseconds)> hook)
{
    impl_->on_answered_ = std::move(hook);
}

// Gives an empty string on success and otherwise the reason. Only the first address the name
// resolves to is used.
std::string HttpFront::listen(const std::string& host, int port)
{
    error_code ec;
    tcp::resolver resolver(impl_->io_);
    auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service,
                                  ec);
    if (ec || found.empty())
        return host + ": " + (ec ? ec.message() : "no such address");
    tcp::endpoint where = found.begin()->endpoint();
    auto& acceptor = impl_->acceptor_;
    // The chain stops at the first step that fails, leaving its error in ec. The reuse option must
    // come before bind to have an effect; it lets a restarted server take the port while old
    // connections still time out.
    if (acceptor.open(where.protocol(), ec) || acceptor.set_option(tcp::acceptor::reuse_address(true), ec)
        || acceptor.bind(where, ec) || acceptor.listen(asio::socket_base::max_listen_connections, ec))
        return ec.message();
    return {};
}

// The descriptor still belongs to the acceptor.
int HttpFront::listening_socket()
{
    return impl_->acceptor_.native_handle();
}

// The calling thread works too: with 4, three more are started. It returns only after finish() has
// stopped the context, since the work guard keeps the context running even with nothing to do.
void HttpFront::run(int threads)
{
    asio::post(impl_->acceptor_.get_executor(), [impl = impl_.get()] { impl->accept(); });
    std::vector<std::thread> others;
    for (int i = 1; i < threads; ++i)
        others.emplace_back([this] { impl_->io_.run(); });
    impl_->io_.run();
    for (auto& other : others)
        other.join();
}

void HttpFront::stop_accepting()
{
    // Set before the post, so that connections finishing an answer from now on close instead of
    // waiting for another request.
    impl_->stopping_ = true;
    asio::post(impl_->acceptor_.get_executor(), [impl = impl_.get()] {
        error_code ignored;
        impl->acceptor_.close(ignored);
        impl->pause_.cancel();
        // Each round takes at least one entry off the list, so this ends once it is empty.
        // Connections at work are left to finish their answers.
        while (impl->close_oldest_idle()) {
        }
    });
}

// Waits until the last connection has closed, or for the given time at most, then stops the
// context so that run() returns. It must be called from a thread outside run(): one of its own
// would be blocked while the connections need it.
void HttpFront::finish(std::chrono::milliseconds most)
{
    {
        std::unique_lock<std::mutex> lock(impl_->connections_mutex_);
        impl_->finished_.wait_for(lock, most, [this] { return impl_->open_ == 0; });
    }
    impl_->io_.stop();
}
