#include "rules/replay_plausibility.h"

#include <algorithm>
#include <memory>

#include "rules/circle.h"
#include "rules/replay_format.h"

namespace {

bool inside(int value, ValueRange range)
{
    return value >= range.low && value <= range.high;
}

std::string range_text(ValueRange range)
{
    return std::to_string(range.low) + " to " + std::to_string(range.high);
}

// A place and a speed are said as one range of both their values.
static_assert(NEW_ROW_RANGES.x.low == NEW_ROW_RANGES.y.low && NEW_ROW_RANGES.x.high == NEW_ROW_RANGES.y.high,
              "one range for a disc's place");
static_assert(NEW_ROW_RANGES.x_vel.low == NEW_ROW_RANGES.y_vel.low &&
                  NEW_ROW_RANGES.x_vel.high == NEW_ROW_RANGES.y_vel.high,
              "one range for a disc's speed");

std::string pair_text(const int* row, int first, int second)
{
    return "(" + std::to_string(row[first]) + ", " + std::to_string(row[second]) + ")";
}

// What is wrong with a disc's start, numbered from 1 as the player counts
// them; empty when a live game could have drawn it.
std::string row_fault(const int* row, int slot)
{
    const std::string disc = "disc " + std::to_string(slot + 1);
    const int kind = slot == 0 ? AI_CHASER : AI_STRAIGHT;
    const DiscRowRanges& ranges = NEW_ROW_RANGES;
    if (row[AI_TYPE] != kind)
        return disc + " is of kind " + std::to_string(row[AI_TYPE]) + ", where the game puts " + std::to_string(kind);
    if (!inside(row[CIR_SIZE], ranges.size))
        return disc + " has size " + std::to_string(row[CIR_SIZE]) + ", outside " + range_text(ranges.size);
    if (!inside(row[CIR_X], ranges.x) || !inside(row[CIR_Y], ranges.y))
        return disc + " starts at " + pair_text(row, CIR_X, CIR_Y) + ", outside " + range_text(ranges.x);
    if (!inside(row[CIR_X_VEL], ranges.x_vel) || !inside(row[CIR_Y_VEL], ranges.y_vel))
        return disc + " has speed " + pair_text(row, CIR_X_VEL, CIR_Y_VEL) + ", outside " + range_text(ranges.x_vel);
    return "";
}

// Why the bytes hold no game; empty when they hold one.
std::string no_game_fault(const DecodedReplay& decoded)
{
    const ReplayRead& read = decoded.read;
    if (decoded.size < REPLAY_ENTRIES_OFFSET)
        return "it holds no whole table of discs";
    if (read.stored_score <= 0)
        return "its score is " + std::to_string(read.stored_score);
    if (read.entries == 0)
        return "it holds no pointer position";
    const int first_kind = decoded.recording.replay_circles[0][AI_TYPE];
    if (first_kind != AI_CHASER)
        return "disc 1 is of kind " + std::to_string(first_kind) + ", not a chaser";
    return "";
}

std::string with_heading(const std::string& wrong)
{
    return wrong.empty() ? wrong : std::string(NOT_RECORDED_HERE) + ": " + wrong;
}

std::string rows_fault(const Recording& recording, const ReplayRead& read)
{
    const int in_play = discs_for_score(read.stored_score);
    for (int slot = 0; slot < in_play; ++slot) {
        const std::string wrong = row_fault(recording.replay_circles[slot], slot);
        if (!wrong.empty())
            return wrong;
    }
    return "";
}

// The rules clamp a live game's pointer to the field, so every entry a game
// played is inside it. The first entry is no further bound: a frame's mouse
// movement has no limit, so the pointer may reach any place of the field
// from where a game starts in the first frame. The entries past the played
// frames are what the recording held there, never played, and say nothing.
std::string pointer_fault(const Recording& recording, const ReplayRead& read)
{
    const int played = std::min(read.stored_score, read.entries);
    for (int frame = 0; frame < played; ++frame) {
        const int* entry = recording.replay_player[frame];
        if (entry[ENTRY_X] < 0 || entry[ENTRY_X] > POINTER_MAX_X || entry[ENTRY_Y] < 0 || entry[ENTRY_Y] > POINTER_MAX_Y)
            return "the pointer is off the field in frame " + std::to_string(frame);
    }
    return "";
}

std::string fault(const DecodedReplay& decoded)
{
    const std::string no_game = no_game_fault(decoded);
    if (!no_game.empty())
        return no_game;
    const Recording& recording = decoded.recording;
    for (const std::string& wrong : {rows_fault(recording, decoded.read), pointer_fault(recording, decoded.read)})
        if (!wrong.empty())
            return wrong;
    return "";
}

// The bytes decoded into a recording of their own, for a caller that holds
// only the bytes.
std::string judged(const std::vector<unsigned char>& bytes, std::string (*judge)(const DecodedReplay&))
{
    auto recording = std::make_unique<Recording>();
    ReplayRead read;
    decode_replay(bytes, *recording, read);
    return judge({bytes.size(), *recording, read});
}

} // namespace

std::string held_no_game(const DecodedReplay& decoded)
{
    return with_heading(no_game_fault(decoded));
}

std::string held_no_game(const std::vector<unsigned char>& bytes)
{
    return judged(bytes, held_no_game);
}

std::string implausibility(const DecodedReplay& decoded)
{
    return with_heading(fault(decoded));
}

std::string implausibility(const std::vector<unsigned char>& bytes)
{
    return judged(bytes, implausibility);
}
