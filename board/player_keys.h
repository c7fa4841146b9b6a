#ifndef DISCS_BOARD_PLAYER_KEYS_H
#define DISCS_BOARD_PLAYER_KEYS_H

// A run's signature by its player's key (Ed25519, through libsodium): the
// game makes a key once and signs every run it sends with it, so that a
// name claimed by one player's key cannot be sent under by another. No
// e-mail, no password: the key is the player.

#include <string>
#include <vector>

struct RunSigner {
    // The player's public key as lowercase hex; empty for an unsigned run.
    std::string key;
    // Why the signature cannot be taken; empty when it can (or there is
    // none).
    std::string problem;
};

// The signer of a run from its headers' values (both empty: unsigned).
RunSigner run_signer(const std::string& key_hex, const std::string& signature_hex, const std::string& name,
                     const std::vector<unsigned char>& replay);

#endif
