#ifndef DISCS_TOOLS_FUZZ_CHECKS_H
#define DISCS_TOOLS_FUZZ_CHECKS_H

// What both replay fuzzers hold every input to, beyond crashes and
// sanitizer findings.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rules/Circle.h"
#include "rules/replay_format.h"

inline void expect(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "replay fuzzer: %s\n", what);
        std::abort();
    }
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
    std::size_t whole = std::min(size, MAX_REPLAY_BYTES) / REPLAY_FIELD_BYTES * REPLAY_FIELD_BYTES;
    for (std::size_t i = 0; i < again.size(); ++i)
        expect(again[i] == (i < whole ? data[i] : 0), "a field misread");
    const int* entries = &recording.replay_player[0][0];
    const int* past_read = entries + ENTRY_VALS_COUNT * replay_entries_for_score(read.stored_score);
    expect(std::all_of(past_read, entries + ENTRY_VALS_COUNT * RECORDED_FRAMES, [](int v) { return v == 0; }),
           "an entry past the file's score set");
}

inline bool has_unknown_kind(const Recording& recording)
{
    const auto& rows = recording.replay_circles;
    return std::any_of(std::begin(rows), std::end(rows), [](const int* row) { return !known_kind(row[AI_TYPE]); });
}

#endif
