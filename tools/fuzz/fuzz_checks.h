#ifndef DISCS_TOOLS_FUZZ_CHECKS_H
#define DISCS_TOOLS_FUZZ_CHECKS_H

// What both replay fuzzers hold every input to, beyond crashes and
// sanitizer findings.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "rules/circle.h"
#include "rules/replay_format.h"

inline void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "replay fuzzer: %s\n", what);
        std::abort();
    }
}

// Compared by the C library, which is not instrumented: byte by byte here,
// the fuzzer's own checks would cost more than the verdict they check.
inline bool all_zero(const void* data, std::size_t size)
{
    static const std::vector<unsigned char> zeros(MAX_REPLAY_BYTES);
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t done = 0; done < size; done += zeros.size())
        if (std::memcmp(bytes + done, zeros.data(), std::min(zeros.size(), size - done)) != 0)
            return false;
    return true;
}

// Writing back what was read gives the input's bytes wherever it holds
// whole fields and zeros wherever it does not; and nothing past the entries
// its score calls for is set.
inline void check_reading(const std::uint8_t* data, std::size_t size, bool loaded, const ReplayRead& read,
                          const Recording& recording)
{
    expect(loaded == holds_a_game(size), "a file with a score field must load, others not");
    if (!loaded)
        return;
    std::vector<unsigned char> again = encode_replay(read.stored_score, recording);
    std::size_t whole = std::min({size, again.size(), MAX_REPLAY_BYTES}) / REPLAY_FIELD_BYTES * REPLAY_FIELD_BYTES;
    expect(std::memcmp(again.data(), data, whole) == 0 && all_zero(again.data() + whole, again.size() - whole),
           "a field misread");
    const int* entries = &recording.replay_player[0][0];
    const int* past_read = entries + ENTRY_VALS_COUNT * replay_entries_for_score(read.stored_score);
    expect(all_zero(past_read, sizeof(int) * static_cast<std::size_t>(entries + ENTRY_VALS_COUNT * RECORDED_FRAMES -
                                                                       past_read)),
           "an entry past the file's score set");
}

inline bool has_unknown_kind(const Recording& recording)
{
    const auto& rows = recording.replay_circles;
    return std::any_of(std::begin(rows), std::end(rows), [](const int* row) { return !known_kind(row[AI_TYPE]); });
}

#endif
