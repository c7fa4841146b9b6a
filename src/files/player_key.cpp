/*
 * Loads the player's signing key from the data folder, or makes one when there is none yet, and
 * signs messages with it. The file holds only the secret key as hex; the public half is worked out
 * at each load. Whether a key can be used is told by its problem, not by its secret, which may
 * already be filled when a step fails. player_key() has to come before sign(), as it starts the
 * library and supplies the secret.
 */
#include "files/player_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/safe_file.h"

namespace {

constexpr mode_t KEY_MODE = 0600;
// Two hex digits for each byte: libsodium's 64-byte secret key takes 128.
constexpr std::size_t KEY_HEX = 2 * crypto_sign_SECRETKEYBYTES;

std::string hex_of(const unsigned char* bytes, std::size_t size)
{
    // sodium_bin2hex() also writes a closing zero byte, so the buffer has one extra place that is
    // dropped again afterwards.
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

// The key in the file's text: the secret key as hex, and a newline.
PlayerKey key_of_text(const std::string& text, const std::string& path)
{
    PlayerKey key;
    key.secret.resize(crypto_sign_SECRETKEYBYTES);
    std::size_t length = 0;
    // Only the first line counts, and a file without a newline is taken whole.
    const std::string hex = text.substr(0, text.find('\n'));
    // With no characters to ignore and no end pointer, sodium_hex2bin() fails at the first
    // character that is not a hex digit. Checking the length first means that the digits fit the
    // buffer exactly.
    if (hex.size() != KEY_HEX
        || sodium_hex2bin(key.secret.data(), key.secret.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0
        || length != key.secret.size()) {
        key.problem = "your player key " + path + " is damaged. Put back a copy of it to keep your names on the "
                      "board, or move it away for a new key (which holds none of them)";
        return key;
    }
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    crypto_sign_ed25519_sk_to_pk(public_key, key.secret.data());
    key.public_hex = hex_of(public_key, sizeof public_key);
    return key;
}

// A new key in a new file that only the player may read; an existing file
// is never written over.
PlayerKey make_key(const std::string& path)
{
    PlayerKey key;
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    key.secret.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(public_key, key.secret.data());
    const std::string text = hex_of(key.secret.data(), key.secret.size()) + "\n";
    // O_EXCL makes the call fail if a file or link appeared since player_key() looked, so a key
    // another run has just made is kept.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, KEY_MODE);
    const bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())
                         && fsync(fd) == 0;
    // Taken before close() and unlink(), which can change errno.
    const int error = errno;
    if (fd >= 0)
        close(fd);
    if (!written) {
        key.problem = "no player key can be made: " + path + " cannot be written: " + std::strerror(error);
        // Only a file this call created is removed. A half-written key left behind would be
        // reported as damaged at the next start instead of being made anew.
        if (fd >= 0)
            unlink(path.c_str());
        return key;
    }
    key.public_hex = hex_of(public_key, sizeof public_key);
    return key;
}

} // namespace

std::string PlayerKey::sign(const std::string& message) const
{
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret.data());
    return hex_of(signature, sizeof signature);
}

PlayerKey player_key(const DataFolder& folder)
{
    PlayerKey key;
    // A repeated start returns 1, not an error, so calling this function again is fine.
    if (sodium_init() < 0) {
        key.problem = "no player key can be made: the cryptography library cannot start";
        return key;
    }
    if (!folder.usable()) {
        key.problem = "no player key can be kept: " + folder.problem;
        return key;
    }
    const std::string path = folder.file(PLAYER_KEY_FILE);
    std::vector<unsigned char> bytes;
    // The limit is one byte beyond the digits and their newline, enough to notice a key line that
    // is too long.
    if (read_plain_file(path.c_str(), KEY_HEX + 2, bytes))
        return key_of_text(std::string(bytes.begin(), bytes.end()), path);
    // A new key is made only when the system says that no file exists. One that is there but
    // unreadable, or hidden by a folder without access, is reported instead, since a fresh key
    // would hold none of the player's names.
    if (access(path.c_str(), F_OK) == 0 || errno != ENOENT) {
        key.problem = "your player key " + path + " cannot be used: " + read_problem(path.c_str());
        return key;
    }
    return make_key(path);
}
