/*
 * Stateless helpers over a run's data: a SHA-256 in lower-case hex over the parts of a replay its
 * score makes decisive, the frame rate from the frame time, and UTC text.
 */
#include "runs.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "rules/engine.h"
#include "rules/replay_format.h"

std::string game_key(const std::vector<unsigned char>& bytes, int score)
{
    // Clamps both ends to the file's size, so a file shorter than its score implies gives a
    // shorter or empty part, not a read past its end.
    auto part = [&bytes](std::size_t from, std::size_t to) {
        to = std::min(to, bytes.size());
        return std::string(bytes.begin() + std::min(from, to), bytes.begin() + to);
    };
    std::size_t rows_end = REPLAY_ROWS_OFFSET + std::size_t{REPLAY_ROW_BYTES} * discs_for_score(score);
    // A negative score plays no entries; a score of 3 takes three.
    std::size_t played = REPLAY_ENTRIES_OFFSET + std::size_t{REPLAY_ENTRY_BYTES} * std::max(score, 0);
    std::string decisive = part(0, rows_end) + part(REPLAY_ENTRIES_OFFSET, played);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(decisive.data(), decisive.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

int frames_per_second()
{
    constexpr int MS_PER_S = 1000;
    return MS_PER_S / FRAME_MS;
}

std::string date_of(long long us, bool for_json)
{
    constexpr long long US_PER_S = 1000000;
    // Whole seconds only: 1999999 gives second 1.
    std::time_t seconds = static_cast<std::time_t>(us / US_PER_S);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, for_json ? "%Y-%m-%dT%H:%M:%SZ" : "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}
