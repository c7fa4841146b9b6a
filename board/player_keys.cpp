/*
 * Checks that a run's name and replay were signed with the key sent along, and gives that key back
 * as the player's. The hex is decoded first, then the signed message is rebuilt and verified, and
 * key is filled in only when both succeed.
 */
#include "player_keys.h"

#include <sodium.h>

#include "rules/board_protocol.h"

namespace {

// The bytes of exactly `size` given as hex; false for anything else.
bool from_hex(const std::string& hex, unsigned char* bytes, std::size_t size)
{
    std::size_t length = 0;
    return hex.size() == 2 * size
           && sodium_hex2bin(bytes, size, hex.data(), hex.size(), nullptr, &length, nullptr) == 0 && length == size;
}

} // namespace

RunSigner run_signer(const std::string& key_hex, const std::string& signature_hex, const std::string& name,
                     const std::vector<unsigned char>& replay)
{
    RunSigner signer;
    // Only both empty means unsigned; one alone fails the length test below.
    if (key_hex.empty() && signature_hex.empty())
        return signer;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    if (!from_hex(key_hex, key, sizeof key) || !from_hex(signature_hex, signature, sizeof signature)) {
        signer.problem = "the run's key or signature is not one";
        return signer;
    }
    const std::string message = signed_run(name, replay);
    // sodium_init gives 1 when it has already run, so only a negative result is a failure.
    if (sodium_init() < 0
        || crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key) != 0) {
        signer.problem = "the run's signature is not its key's";
        return signer;
    }
    // Made anew from the bytes, so that one key sent in upper or lower case gives the same text.
    char hex[2 * crypto_sign_PUBLICKEYBYTES + 1];
    sodium_bin2hex(hex, sizeof hex, key, sizeof key);
    signer.key = hex;
    return signer;
}
