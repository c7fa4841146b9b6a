#ifndef DISCS_FILES_PLAYER_KEY_H
#define DISCS_FILES_PLAYER_KEY_H

// The player's key (Ed25519, through libsodium), the one thing that makes a
// name on a scoreboard theirs: made once, the first time a run is sent, and
// kept with the player's data (PLAYER_KEY_FILE in the data folder, mode
// 0600, for the player's eyes alone). Every run the game sends is signed
// with it; a board gives a name to the key that first signed a run under
// it. Nothing replaces a key that is there: a damaged one is said to be,
// and left for the player to put right (a copy put back, or the file moved
// away for a new key), since a new key made in its place would lose every
// name the old one holds. Without a usable key no run is sent.

#include <string>
#include <vector>

#include "system/data_folder.h"

constexpr const char* PLAYER_KEY_FILE = "player.key";

struct PlayerKey {
    // The public key as lowercase hex, which the board keeps.
    std::string public_hex;
    // The secret key (with the public key in it, as libsodium has it).
    std::vector<unsigned char> secret;
    // Why there is no key, in words for the player that say what to do;
    // empty when there is one.
    std::string problem;

    bool usable() const { return problem.empty(); }
    // The signature of the bytes as lowercase hex.
    std::string sign(const std::string& message) const;
};

// The player's key from the data folder, made there first when there is
// none yet.
PlayerKey player_key(const DataFolder& folder);

#endif
