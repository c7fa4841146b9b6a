#include "request_deadline.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// What a refused body still in flight may hold of the connection before it
// is closed: the client reads the answer once it stops sending.
constexpr int DRAIN_MS = 1000;
constexpr size_t DRAIN_BYTES = 1 << 20;

thread_local bool closing = false;

int milliseconds_until(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool wait_for(int sock, short events, int timeout_ms)
{
    pollfd watched{sock, events, 0};
    int ready;
    while ((ready = poll(&watched, 1, timeout_ms)) < 0 && errno == EINTR) {
    }
    return ready > 0;
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port)
{
    char host[NI_MAXHOST] = "";
    char service[NI_MAXSERV] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host, service,
                    sizeof service, NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// A connection's socket whose reads fail once the request's deadline has
// passed.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int sock, int write_timeout_ms) : sock_(sock), write_timeout_ms_(write_timeout_ms) {}
    void start_request() { deadline_ = Clock::now() + std::chrono::seconds(REQUEST_SECONDS); }

    bool is_readable() const override { return wait_for(sock_, POLLIN, milliseconds_until(deadline_)); }
    bool is_writable() const override { return wait_for(sock_, POLLOUT, write_timeout_ms_); }
    ssize_t read(char* ptr, size_t size) override
    {
        if (!is_readable())
            return -1;
        ssize_t got;
        while ((got = recv(sock_, ptr, size, 0)) < 0 && errno == EINTR) {
        }
        return got;
    }
    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t sent;
        while ((sent = send(sock_, ptr, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        return sent;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_of(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            address_of(address, ip, port);
    }
    socket_t socket() const override { return sock_; }

private:
    int sock_;
    int write_timeout_ms_;
    Clock::time_point deadline_ = Clock::now();
};

// Closes the connection so that an answer sent before the whole body was
// read reaches the client: a close with unread bytes would reset the
// connection and could take the answer with it.
void close_gently(int sock)
{
    shutdown(sock, SHUT_WR);
    char chunk[4096];
    size_t drained = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(DRAIN_MS);
    while (drained < DRAIN_BYTES && wait_for(sock, POLLIN, milliseconds_until(deadline))) {
        ssize_t got = recv(sock, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        drained += static_cast<size_t>(got);
    }
    close(sock);
}

} // namespace

void close_after_response()
{
    closing = true;
}

bool DeadlineServer::bind_listening(const std::string& host, int port)
{
    // The library listens with a backlog of a few connections; a second
    // listen() on the bound socket only sets a larger one.
    return bind_to_port(host, port) && ::listen(svr_sock_, LISTEN_BACKLOG) == 0;
}

void DeadlineServer::stop_gently()
{
    stopping_ = true;
    ::shutdown(svr_sock_, SHUT_RDWR);
}

bool DeadlineServer::process_and_close_socket(socket_t sock)
{
    constexpr int MS_PER_S = 1000;
    // An answer goes out in a few writes (its head, its body): none of them
    // waits for the client's acknowledgement of the one before.
    int no_delay = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    DeadlineStream stream(sock, static_cast<int>(write_timeout_sec_ * MS_PER_S + write_timeout_usec_ / MS_PER_S));
    bool ok = true;
    for (size_t left = keep_alive_max_count_; left > 0 && !stopping_; --left) {
        if (!wait_for(sock, POLLIN, static_cast<int>(keep_alive_timeout_sec_ * MS_PER_S)))
            break;
        stream.start_request();
        bool closed = false;
        bool last = left == 1 || stopping_;
        closing = false;
        ok = process_request(stream, last, closed, nullptr);
        if (!ok || closed || closing)
            break;
    }
    close_gently(sock);
    closing = false;
    return ok;
}
