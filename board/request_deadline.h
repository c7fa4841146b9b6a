#ifndef DISCS_BOARD_REQUEST_DEADLINE_H
#define DISCS_BOARD_REQUEST_DEADLINE_H

// The HTTP server with a deadline for each whole request. The library's own
// timeout counts from each byte received, so a client that sends one byte a
// second would hold a worker for ever; here every request must be in, line,
// headers and body, within REQUEST_SECONDS of its first byte, and a
// connection that stays silent for the keep-alive timeout is closed.

#include <httplib.h>

#include <atomic>

constexpr int REQUEST_SECONDS = 10;
constexpr int LISTEN_BACKLOG = 128;

// Asks, from a handler, that the connection be closed after its answer:
// the request's body was not read, and what is left of it is no request.
void close_after_response();

class DeadlineServer : public httplib::Server {
public:
    // Binds the listening socket with a backlog fit for many clients at
    // once; false when the address cannot be taken.
    bool bind_listening(const std::string& host, int port);
    // Takes no more connections, answers the requests under way to their
    // last byte (the library's own stop() cuts off a body still being
    // sent) and serves no further request on an open connection; the
    // listening loop then ends once every worker is done.
    void stop_gently();

private:
    bool process_and_close_socket(socket_t sock) override;

    std::atomic<bool> stopping_{false};
};

#endif
