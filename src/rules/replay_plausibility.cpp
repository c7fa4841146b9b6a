#include "rules/replay_plausibility.h"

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

std::string fault(const std::vector<unsigned char>& bytes)
{
    if (bytes.size() < REPLAY_ENTRIES_OFFSET)
        return "it holds no whole table of discs";
    auto recording = std::make_unique<Recording>();
    ReplayRead read;
    decode_replay(bytes, *recording, read);
    const int in_play = discs_for_score(read.stored_score);
    for (int slot = 0; slot < in_play; ++slot) {
        const std::string wrong = row_fault(recording->replay_circles[slot], slot);
        if (!wrong.empty())
            return wrong;
    }
    return "";
}

} // namespace

std::string implausibility(const std::vector<unsigned char>& bytes)
{
    const std::string wrong = fault(bytes);
    return wrong.empty() ? wrong : std::string(NOT_RECORDED_HERE) + ": " + wrong;
}
