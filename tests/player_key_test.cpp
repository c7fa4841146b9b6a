#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "files/player_key.h"
#include "scratch_folder.h"

namespace {

// Made once, for the player alone, and the same key read back after; it
// signs what a board checks with its public half.
TEST(PlayerKey, MadeOnceAndReadBack)
{
    ScratchFolder scratch;
    const DataFolder folder{scratch.path(), ""};
    const PlayerKey made = player_key(folder);
    ASSERT_TRUE(made.usable()) << made.problem;
    struct stat info {};
    ASSERT_EQ(stat(folder.file(PLAYER_KEY_FILE).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const PlayerKey read = player_key(folder);
    ASSERT_TRUE(read.usable()) << read.problem;
    EXPECT_EQ(read.public_hex, made.public_hex);
    const std::string message = "a run";
    unsigned char signature[crypto_sign_BYTES];
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    ASSERT_EQ(sodium_hex2bin(signature, sizeof signature, read.sign(message).c_str(), 2 * sizeof signature, nullptr,
                             nullptr, nullptr),
              0);
    ASSERT_EQ(sodium_hex2bin(public_key, sizeof public_key, made.public_hex.c_str(), made.public_hex.size(), nullptr,
                             nullptr, nullptr),
              0);
    EXPECT_EQ(crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size(), public_key),
              0);
}

// Whatever stands in the key's place that is no key is said, with the way to
// put it right, and left as it is: a new key would lose the old one's names.
TEST(PlayerKey, WhatIsNoKeyIsSaidAndLeft)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& file)> make;
        std::string said; // after "your player key FILE "
    };
    const Case cases[] = {
        {"text that is no key", [](const std::string& file) { write_text(file, "this is no key\n"); },
         "is damaged. Put back a copy of it"},
        {"a key cut short",
         [](const std::string& file) { write_text(file, std::string(2 * crypto_sign_SECRETKEYBYTES - 2, 'a')); },
         "is damaged. Put back a copy of it"},
        {"an empty file", [](const std::string& file) { write_text(file, ""); }, "is damaged. Put back a copy of it"},
        {"a folder", [](const std::string& file) { mkdir(file.c_str(), 0700); },
         "cannot be used: it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const DataFolder folder{scratch.path(), ""};
        const std::string file = folder.file(PLAYER_KEY_FILE);
        c.make(file);
        struct stat before {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        const std::string text = S_ISREG(before.st_mode) ? read_text(file) : "";
        const PlayerKey key = player_key(folder);
        EXPECT_FALSE(key.usable());
        EXPECT_EQ(key.problem.rfind("your player key " + file + " " + c.said, 0), 0u) << key.problem;
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(read_text(file), text);
        }
    }
}

} // namespace
