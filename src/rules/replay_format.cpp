/*
 * Turns a recording into the flat bytes of a replay and back again. The stored score settles how
 * many pointer entries are involved: encode_replay() and decode_replay() both ask
 * replay_entries_for_score(), so writer and reader agree on where the entries end. Decoding then
 * takes only the whole fields the bytes hold and zeroes the rest of the recording. Nothing here
 * keeps state between calls.
 */
#include "rules/replay_format.h"

#include <algorithm>
#include <cstdint>

namespace {

void put_field(std::vector<unsigned char>& bytes, int value)
{
    // Shifting the unsigned value sends a negative number out as its two's complement bits: -2
    // becomes FE FF FF FF.
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < REPLAY_FIELD_BYTES; ++i)
        bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Nothing is checked here, so four bytes must exist from offset on: get_fields() ensures it by
// counting whole fields, the readers of the score by asking holds_a_game().
int get_field(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 0; i < REPLAY_FIELD_BYTES; ++i)
        v |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return static_cast<int>(v);
}

// Reads up to wanted of the count consecutive fields from offset on, as
// far as the bytes hold whole fields, and clears the rest of the count. A
// check decodes a file into a recording of 160 kB, most of it past a
// short game's end, so each value is written once.
void get_fields(const std::vector<unsigned char>& bytes, std::size_t offset, int* values, std::size_t wanted,
                std::size_t count)
{
    // The offset is compared first because the sizes are unsigned and a difference below zero
    // would wrap to a huge count. With 2410 bytes and offset 2404, 6 / 4 leaves one whole field.
    const std::size_t held = offset < bytes.size() ? (bytes.size() - offset) / REPLAY_FIELD_BYTES : 0;
    const std::size_t read = std::min(wanted, held);
    for (std::size_t i = 0; i < read; ++i)
        values[i] = get_field(bytes, offset + i * REPLAY_FIELD_BYTES);
    std::fill(values + read, values + count, 0);
}

constexpr std::size_t ROW_FIELDS = std::size_t{MAX_CIRCLES} * CIRCLE_VALS_COUNT;
constexpr std::size_t ENTRY_FIELDS = std::size_t{RECORDED_FRAMES} * ENTRY_VALS_COUNT;

} // namespace

int replay_entries_for_score(int stored_score)
{
    // A score of -3 still gives 2 entries, -10 is raised to 0, and 19,896 is cut from 19,901 to
    // 19,900.
    std::int64_t wanted = static_cast<std::int64_t>(stored_score) + REPLAY_TRAILING_ENTRIES;
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 0, RECORDED_FRAMES));
}

std::vector<unsigned char> encode_replay(int score, const Recording& recording)
{
    int entries = replay_entries_for_score(score);
    std::vector<unsigned char> bytes;
    bytes.reserve(REPLAY_ENTRIES_OFFSET + std::size_t{REPLAY_ENTRY_BYTES} * entries);
    put_field(bytes, score);
    for (const auto& row : recording.replay_circles)
        for (int value : row)
            put_field(bytes, value);
    for (int k = 0; k < entries; ++k)
        for (int value : recording.replay_player[k])
            put_field(bytes, value);
    return bytes;
}

bool decode_replay(const std::vector<unsigned char>& bytes, Recording& recording, ReplayRead& read)
{
    read = ReplayRead{};
    const bool game = holds_a_game(bytes.size());
    if (game) {
        read.stored_score = get_field(bytes, 0);
        read.entries = static_cast<int>(replay_entries_held(read.stored_score, static_cast<long long>(bytes.size())));
    }
    // Without a game both counts are 0, yet the two calls below still run, as they are what clears
    // the recording.
    const std::size_t row_fields = game ? ROW_FIELDS : 0;
    const std::size_t entry_fields = game ? std::size_t{ENTRY_VALS_COUNT} * replay_entries_for_score(read.stored_score) : 0;
    get_fields(bytes, REPLAY_ROWS_OFFSET, &recording.replay_circles[0][0], row_fields, ROW_FIELDS);
    get_fields(bytes, REPLAY_ENTRIES_OFFSET, &recording.replay_player[0][0], entry_fields, ENTRY_FIELDS);
    return game;
}

long long replay_entries_held(int stored_score, long long size)
{
    // A size short of the entries makes the quotient zero or negative, hence the 0; 2420 bytes
    // give 16 / 8 = 2 entries.
    long long held = std::max(0LL, (size - REPLAY_ENTRIES_OFFSET) / REPLAY_ENTRY_BYTES);
    return std::min(held, static_cast<long long>(replay_entries_for_score(stored_score)));
}

bool holds_a_game(std::size_t size)
{
    return size >= REPLAY_FIELD_BYTES;
}

int decode_stored_score(const std::vector<unsigned char>& bytes)
{
    return holds_a_game(bytes.size()) ? get_field(bytes, 0) : 0;
}
