#include "rules/engine.h"

#include <algorithm>
#include <climits>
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

// A live game deals its rows and follows the movement; a race takes its
// first rows as they are given; a playback has every row and every
// position in the recording, and no positions past it, so it ends there.
const Engine::FrameSource Engine::LIVE = {&Engine::follow_move, &Engine::deal_new_row, INT_MAX};
const Engine::FrameSource Engine::RACE = {&Engine::follow_move, &Engine::given_row, INT_MAX};
const Engine::FrameSource Engine::RECORDED = {&Engine::recorded_pointer, &Engine::recorded_row, RECORDED_FRAMES};

Engine::Engine(RandomNumber random) : random_(std::move(random)) {}

void Engine::load_recording(const Recording& recorded)
{
    recording = recorded;
}

bool Engine::load_replay(const std::vector<unsigned char>& bytes, ReplayRead& read)
{
    return decode_replay(bytes, recording, read);
}

void Engine::play_game()
{
    init_game(LIVE);
}

void Engine::play_race(const int (*rows)[CIRCLE_VALS_COUNT], int count)
{
    given_count_ = rows ? std::clamp(count, 0, MAX_CIRCLES) : 0;
    for (int slot = 0; slot < given_count_; ++slot)
        std::copy(rows[slot], rows[slot] + CIRCLE_VALS_COUNT, given_rows_[slot]);
    init_game(RACE);
}

void Engine::play_back()
{
    init_game(RECORDED);
}

void Engine::deal_new_row(int slot, int kind)
{
    deal_row(recording.replay_circles[slot], kind, random_);
}

// A race takes the given row as it is, and records it as its own.
void Engine::given_row(int slot, int kind)
{
    if (slot >= given_count_) {
        deal_new_row(slot, kind);
        return;
    }
    std::copy(given_rows_[slot], given_rows_[slot] + CIRCLE_VALS_COUNT, recording.replay_circles[slot]);
}

void Engine::recorded_row(int, int) {}

void Engine::place_circle(int slot)
{
    const int* row = recording.replay_circles[slot];
    theCircles.place(slot, Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL], row[CIR_Y_VEL]));
}

void Engine::init_game(const FrameSource& source)
{
    source_ = &source;
    NUM_CIRCLES = 1;
    moved_circles = 0;
    levelCounter = 0;
    score = 0;
    gameOver = 0;
    awry = false;
    (this->*source_->row)(0, AI_CHASER);
    place_circle(0);
    current_x = POINTER_START_X;
    current_y = POINTER_START_Y;
}

// The pointer is taken once per frame, before the first disc moves, so that
// every disc of the frame sees the position that is recorded for it and a
// playback shows exactly the game that was played. A live game past the end
// of the recording goes on unrecorded.
void Engine::follow_move(PointerMove move)
{
    current_x = std::clamp(current_x + move.dx, 0, POINTER_MAX_X);
    current_y = std::clamp(current_y + move.dy, 0, POINTER_MAX_Y);
    if (score < RECORDED_FRAMES) {
        recording.replay_player[score][ENTRY_X] = current_x;
        recording.replay_player[score][ENTRY_Y] = current_y;
    }
}

void Engine::recorded_pointer(PointerMove)
{
    current_x = recording.replay_player[score][ENTRY_X];
    current_y = recording.replay_player[score][ENTRY_Y];
}

// A disc of unknown kind ends the run in the frame that would first show
// it, before it bounces, leans or hits.
void Engine::step_circles()
{
    const Circles::Step step = theCircles.step(NUM_CIRCLES, current_x, current_y, pointer_hit_span(POINTER_SIZE));
    moved_circles = step.moved;
    gameOver += step.hits;
    awry = awry || step.awry;
}

void Engine::level_up()
{
    levelCounter = 0;
    // The discs in play so far are one more than the levels done before.
    NUM_CIRCLES = discs_after_levels(NUM_CIRCLES);
    int slot = NUM_CIRCLES - 1;
    (this->*source_->row)(slot, AI_STRAIGHT);
    place_circle(slot);
}

void Engine::tick(PointerMove move)
{
    (this->*source_->pointer)(move);
    step_circles();
    if (awry)
        return;
    levelCounter += 1;
    score += 1;
    if (levelCounter >= LEVEL_FRAMES)
        level_up();
}

bool Engine::game_running() const
{
    return gameOver == 0 && !awry && score < source_->frames;
}

int play_through(Engine& engine, const FrameObserver& observer)
{
    while (engine.game_running()) {
        engine.tick({});
        if (engine.ended_awry())
            break;
        if (observer && !observer(engine))
            break;
    }
    return engine.getScore();
}
