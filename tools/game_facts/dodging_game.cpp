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

// The game, and a twin that plays each place tried first, so that the
// rules themselves decide what a frame does. A place that ends the frame as
// wanted is played on the game too; only a refused one costs a copy of the
// game back into the twin, since the recording is most of an engine's size
// and most frames take the first place tried.
class Trials {
public:
    explicit Trials(std::unique_ptr<Engine> rules) : rules_(std::move(rules)), twin_(std::make_unique<Engine>(*rules_))
    {
    }

    const Engine& rules() const { return *rules_; }
    std::unique_ptr<Engine> release() { return std::move(rules_); }

    // Whether the frame, played with the pointer at (x, y), ends as wanted;
    // when it does, the game has played it.
    bool play_if(int x, int y, bool caught)
    {
        const PointerMove move = move_to(*rules_, x, y);
        twin_->tick(move);
        if ((twin_->getGameOver() != 0) == caught) {
            rules_->tick(move);
            return true;
        }
        *twin_ = *rules_;
        return false;
    }

private:
    std::unique_ptr<Engine> rules_;
    std::unique_ptr<Engine> twin_;
};

// Plays the place nearest (x, y), ring by ring of DODGE_STEP and clamped to
// the field as the rules clamp the pointer, where the next frame ends as
// wanted; false when there is none.
bool play_nearest_place(Trials& game, bool caught, int x, int y)
{
    for (int ring = 0; ring * DODGE_STEP <= SCREEN_WIDTH; ++ring)
        for (int dy = -ring; dy <= ring; ++dy)
            for (int dx = -ring; dx <= ring; ++dx) {
                if (std::abs(dx) != ring && std::abs(dy) != ring)
                    continue;
                const int cx = std::clamp(x + dx * DODGE_STEP, 0, POINTER_MAX_X);
                const int cy = std::clamp(y + dy * DODGE_STEP, 0, POINTER_MAX_Y);
                if (game.play_if(cx, cy, caught))
                    return true;
            }
    return false;
}

// The next frame played with the pointer where it ends as wanted: as near
// as can be to where it is, or for a catch to the chasing disc's middle.
bool play_frame(Trials& game, bool caught)
{
    const Engine& rules = game.rules();
    int x = rules.getCurrentX();
    int y = rules.getCurrentY();
    if (caught) {
        const Circle chaser = rules.getCircle(0);
        x = chaser.getLeft() + chaser.size() / 2 - POINTER_SIZE / 2;
        y = chaser.getTop() + chaser.size() / 2 - POINTER_SIZE / 2;
    }
    return play_nearest_place(game, caught, x, y);
}

// The game dodged for the frames, or until no place dodges.
Trials dodged(int frames, unsigned variant)
{
    auto table = std::make_unique<Recording>();
    draw_rows(table->replay_circles, variant);
    auto rules = std::make_unique<Engine>();
    rules->load_recording(*table);
    rules->play_race(table->replay_circles, MAX_CIRCLES);
    Trials game(std::move(rules));
    while (game.rules().getScore() < frames)
        if (!play_frame(game, false))
            break;
    return game;
}

} // namespace

// The recording holds every row of the table from the start, those the
// game never reaches too.
std::unique_ptr<Engine> dodging_game(int frames, unsigned variant)
{
    return dodged(frames, variant).release();
}

std::vector<unsigned char> caught_game(int score, unsigned variant)
{
    if (score < 1 || score > LONGEST_STORED_GAME)
        return {};
    Trials game = dodged(score - 1, variant);
    if (game.rules().getScore() != score - 1 || !play_frame(game, true))
        return {};
    return encode_replay(score, game.rules().getRecording());
}
