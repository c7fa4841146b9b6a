#include "rules/game_rules.h"

#include <algorithm>
#include <utility>

namespace {

// One disc, and another for every level completed, up to MAX_CIRCLES.
int discs_after_levels(int levels)
{
    return std::min(levels + 1, MAX_CIRCLES);
}

} // namespace

int discs_for_score(int score)
{
    if (score < 1)
        return 0;
    return discs_after_levels(score / LEVEL_FRAMES);
}

GameRules::GameRules(RandomNumber random) : random_(std::move(random)) {}

void deal_row(int (&row)[CIRCLE_VALS_COUNT], int kind, const RandomNumber& random)
{
    const auto drawn = [&random](ValueRange range) {
        return range.low + static_cast<int>(random() % static_cast<unsigned>(range.high - range.low + 1));
    };
    row[AI_TYPE] = kind;
    row[CIR_X] = drawn(NEW_ROW_RANGES.x);
    row[CIR_Y] = drawn(NEW_ROW_RANGES.y);
    row[CIR_SIZE] = drawn(NEW_ROW_RANGES.size);
    row[CIR_X_VEL] = drawn(NEW_ROW_RANGES.x_vel);
    row[CIR_Y_VEL] = drawn(NEW_ROW_RANGES.y_vel);
}

void GameRules::race_rows(const int (*rows)[CIRCLE_VALS_COUNT], int count)
{
    given_count_ = rows ? std::clamp(count, 0, MAX_CIRCLES) : 0;
    for (int slot = 0; slot < given_count_; ++slot)
        std::copy(rows[slot], rows[slot] + CIRCLE_VALS_COUNT, given_rows_[slot]);
}

// A race takes the recorded row as it is, and records it as its own.
void GameRules::new_circle_row(int slot, int kind)
{
    int (&row)[CIRCLE_VALS_COUNT] = recording.replay_circles[slot];
    if (slot < given_count_) {
        std::copy(given_rows_[slot], given_rows_[slot] + CIRCLE_VALS_COUNT, row);
        return;
    }
    deal_row(row, kind, random_);
}

void GameRules::place_circle(int slot)
{
    const int* row = recording.replay_circles[slot];
    theCircles.place(slot, Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL], row[CIR_Y_VEL]));
}

void GameRules::init_game(bool replay)
{
    REPLAY = replay;
    NUM_CIRCLES = 1;
    moved_circles = 0;
    levelCounter = 0;
    score = 0;
    gameOver = 0;
    awry = false;
    if (!REPLAY)
        new_circle_row(0, AI_CHASER);
    place_circle(0);
    current_x = POINTER_START_X;
    current_y = POINTER_START_Y;
}

// The pointer is taken once per frame, before the first disc moves, so that
// every disc of the frame sees the position that is recorded for it and a
// playback shows exactly the game that was played. A live game past the end
// of the recording goes on unrecorded.
void GameRules::take_pointer(PointerMove move)
{
    auto& entries = recording.replay_player;
    if (REPLAY) {
        current_x = entries[score][ENTRY_X];
        current_y = entries[score][ENTRY_Y];
        return;
    }
    current_x = std::clamp(current_x + move.dx, 0, POINTER_MAX_X);
    current_y = std::clamp(current_y + move.dy, 0, POINTER_MAX_Y);
    if (score < RECORDED_FRAMES) {
        entries[score][ENTRY_X] = current_x;
        entries[score][ENTRY_Y] = current_y;
    }
}

// A disc of unknown kind ends the run in the frame that would first show
// it, before it bounces, leans or hits.
void GameRules::step_circles()
{
    const Circles::Step step = theCircles.step(NUM_CIRCLES, current_x, current_y, pointer_hit_span(POINTER_SIZE));
    moved_circles = step.moved;
    gameOver += step.hits;
    awry = awry || step.awry;
}

void GameRules::level_up()
{
    levelCounter = 0;
    // The discs in play so far are one more than the levels done before.
    NUM_CIRCLES = discs_after_levels(NUM_CIRCLES);
    int slot = NUM_CIRCLES - 1;
    if (!REPLAY)
        new_circle_row(slot, AI_STRAIGHT);
    place_circle(slot);
}

void GameRules::tick(PointerMove move)
{
    take_pointer(move);
    step_circles();
    if (awry)
        return;
    levelCounter += 1;
    score += 1;
    if (levelCounter >= LEVEL_FRAMES)
        level_up();
}

// A playback has no positions past the recording, so it ends there.
bool GameRules::game_running() const
{
    return gameOver == 0 && !awry && !(REPLAY && score >= RECORDED_FRAMES);
}
