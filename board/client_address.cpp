/*
 * Reduces each address to one 16-byte form, then finds the client by walking the forwarded header
 * from its right end. client() begins with the peer and moves one hop left for as long as the
 * address in hand is a trusted proxy.
 */
#include "client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

std::optional<std::array<unsigned char, 16>> parsed(const std::string& address)
{
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1)
        return bytes;
    in_addr v4;
    if (inet_pton(AF_INET, address.c_str(), &v4) != 1)
        return std::nullopt;
    // The ten bytes before these stay zero from the initialiser, which completes the mapped
    // prefix.
    bytes[10] = bytes[11] = 0xff;
    std::memcpy(bytes.data() + 12, &v4, sizeof v4);
    return bytes;
}

std::string trimmed(const std::string& text)
{
    auto first = text.find_first_not_of(" \t");
    auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

} // namespace

TrustedProxies::TrustedProxies(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses)
        if (auto bytes = parsed(address))
            proxies_.push_back(*bytes);
}

bool TrustedProxies::trusted(const std::string& address) const
{
    auto bytes = parsed(address);
    return bytes && std::find(proxies_.begin(), proxies_.end(), *bytes) != proxies_.end();
}

std::string TrustedProxies::client(const std::string& peer, const std::string& forwarded_for) const
{
    std::string client = peer;
    std::size_t end = forwarded_for.size();
    // With P and Q trusted, peer P and header "x, c, Q" give P, then Q, then c, and x is not read.
    // Testing end first keeps end - 1 from wrapping.
    while (trusted(client) && end > 0) {
        std::size_t comma = forwarded_for.rfind(',', end - 1);
        std::size_t start = comma == std::string::npos ? 0 : comma + 1;
        std::string hop = trimmed(forwarded_for.substr(start, end - start));
        // What is no address is no client's either: the last proxy's
        // view stands.
        if (!parsed(hop))
            break;
        client = hop;
        end = comma == std::string::npos ? 0 : comma;
    }
    return client;
}
