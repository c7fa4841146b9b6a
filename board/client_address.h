#ifndef DISCS_BOARD_CLIENT_ADDRESS_H
#define DISCS_BOARD_CLIENT_ADDRESS_H

// Who sent a request. Behind a reverse proxy every connection comes from
// the proxy, which says whom it forwards for in X-Forwarded-For, appending
// the address that connected to it to what the client sent. Only a proxy
// the board trusts is believed, and of the header only what the trusted
// proxies appended: the last address that is no trusted proxy is the
// client, whatever a client put before it.

#include <array>
#include <string>
#include <vector>

class TrustedProxies {
public:
    // IPv4 or IPv6 addresses, as --trusted-proxy takes them.
    explicit TrustedProxies(const std::vector<std::string>& addresses);

    // The client of a request from peer with the X-Forwarded-For header's
    // values (several fields joined by commas).
    std::string client(const std::string& peer, const std::string& forwarded_for) const;

private:
    bool trusted(const std::string& address) const;

    // Each as IPv6, an IPv4 address mapped (::ffff:a.b.c.d), so that both
    // forms of one address match.
    std::vector<std::array<unsigned char, 16>> proxies_;
};

#endif
