#include "dodging_game.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned FIXED_SEED = 20;
// The places a dodge looks at, every this many pixels across and down the
// field, when the pointer cannot stay where it is.
constexpr int DODGE_STEP = 8;

// The same numbers every time, as rand() would give them.
unsigned next_number(unsigned& state)
{
    state = state * 1103515245u + 12345u;
    return (state >> 16) & 0x7fff;
}

// Dealt as a live game deals them, from numbers that are the same every time.
void draw_rows(int (*rows)[CIRCLE_VALS_COUNT], unsigned variant)
{
    unsigned state = FIXED_SEED + variant;
    const RandomNumber random = [&state] { return next_number(state); };
    for (int slot = 0; slot < MAX_CIRCLES; ++slot)
        deal_row(rows[slot], slot == 0 ? AI_CHASER : AI_STRAIGHT, random);
}

PointerMove move_to(const Engine& rules, int x, int y)
{
    return {x - rules.getCurrentX(), y - rules.getCurrentY()};
}

// Whether the next frame, played with the pointer at (x, y), ends the game
// as wanted. The frame is tried on a copy, so the rules themselves decide.
bool ends_as_wanted(const Engine& rules, int x, int y, bool caught)
{
    auto trial = std::make_unique<Engine>(rules);
    trial->tick(move_to(rules, x, y));
    return (trial->getGameOver() != 0) == caught;
}

// The place nearest (x, y), ring by ring of DODGE_STEP and clamped to the
// field as the rules clamp the pointer, where the next frame ends as wanted.
bool nearest_place(const Engine& rules, bool caught, int& x, int& y)
{
    for (int ring = 0; ring * DODGE_STEP <= SCREEN_WIDTH; ++ring)
        for (int dy = -ring; dy <= ring; ++dy)
            for (int dx = -ring; dx <= ring; ++dx) {
                if (std::abs(dx) != ring && std::abs(dy) != ring)
                    continue;
                const int cx = std::clamp(x + dx * DODGE_STEP, 0, POINTER_MAX_X);
                const int cy = std::clamp(y + dy * DODGE_STEP, 0, POINTER_MAX_Y);
                if (ends_as_wanted(rules, cx, cy, caught)) {
                    x = cx;
                    y = cy;
                    return true;
                }
            }
    return false;
}

// The next frame played with the pointer where it ends as wanted: as near
// as can be to where it is, or for a catch to the chasing disc's middle.
bool play_frame(Engine& rules, bool caught)
{
    int x = rules.getCurrentX();
    int y = rules.getCurrentY();
    if (caught) {
        const Circle chaser = rules.getCircle(0);
        x = chaser.getLeft() + chaser.size() / 2 - POINTER_SIZE / 2;
        y = chaser.getTop() + chaser.size() / 2 - POINTER_SIZE / 2;
    }
    if (!nearest_place(rules, caught, x, y))
        return false;
    rules.tick(move_to(rules, x, y));
    return true;
}

} // namespace

// The recording holds every row of the table from the start, those the
// game never reaches too.
std::unique_ptr<Engine> dodging_game(int frames, unsigned variant)
{
    auto table = std::make_unique<Recording>();
    draw_rows(table->replay_circles, variant);
    auto rules = std::make_unique<Engine>();
    rules->load_recording(*table);
    rules->play_race(table->replay_circles, MAX_CIRCLES);
    while (rules->getScore() < frames)
        if (!play_frame(*rules, false))
            break;
    return rules;
}

std::vector<unsigned char> caught_game(int score, unsigned variant)
{
    if (score < 1 || score > LONGEST_STORED_GAME)
        return {};
    auto rules = dodging_game(score - 1, variant);
    if (rules->getScore() != score - 1 || !play_frame(*rules, true))
        return {};
    return encode_replay(score, rules->getRecording());
}
