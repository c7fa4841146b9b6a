#include "Engine.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Assets.h"
#include "Circle.h"
#include "Text.h"
#include "platform/fatal.h"

namespace {

constexpr int POINTER_START_X = 590;
constexpr int POINTER_START_Y = 430;
constexpr int SCORE_Y = 10;

void fatal_load(const char* what)
{
    char message[128];
    std::snprintf(message, sizeof(message), "Could not load %s", what);
    fatal(message);
}

BITMAP* load_picture(Asset asset)
{
    BITMAP* picture = load_bitmap(asset_path(asset).c_str(), nullptr);
    if (!picture)
        fatal_load(asset_name(asset));
    return picture;
}

void clamp_pointer(int& x, int& y)
{
    x = std::clamp(x, 0, POINTER_MAX_X);
    y = std::clamp(y, 0, POINTER_MAX_Y);
}

} // namespace

void UnpacedFrames::show(Engine& engine)
{
    if (drawn_)
        engine.draw_frame(engine.buf);
}

Engine::Engine()
{
    init();
}

Engine::~Engine()
{
    for (Circle* circle : theCircles)
        delete circle;
    for (BITMAP* picture : {intro_bmp, entro_bmp, buf, mouseBmp, bg})
        destroy_bitmap(picture);
}

void Engine::init()
{
    bg = getBackGround();
    mouseBmp = initMouse();
    buf = create_bitmap(FIELD_WIDTH, FIELD_HEIGHT);
    intro_bmp = load_picture(Asset::TITLE_PICTURE);
    entro_bmp = load_picture(Asset::END_PICTURE);
}

BITMAP* Engine::getBackGround()
{
    return load_picture(Asset::BACKGROUND);
}

BITMAP* Engine::initMouse()
{
    BITMAP* pointer = load_picture(Asset::POINTER_SPRITE);
    start_pointer();
    return pointer;
}

void Engine::new_circle_row(int slot, int ai_type)
{
    int* row = recording.replay_circles[slot];
    row[AI_TYPE] = ai_type;
    row[CIR_X] = rand() % 50 + 10;
    row[CIR_Y] = rand() % 50 + 10;
    row[CIR_SIZE] = rand() % 30 + 20;
    row[CIR_X_VEL] = rand() % 20 - 10;
    row[CIR_Y_VEL] = rand() % 20 - 10;
}

void Engine::place_circle(int slot)
{
    const int* row = recording.replay_circles[slot];
    delete theCircles[slot];
    theCircles[slot] = new Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL],
                                  row[CIR_Y_VEL]);
}

void Engine::init_game(bool replay)
{
    REPLAY = replay;
    NUM_CIRCLES = 1;
    moved_circles = 0;
    levelCounter = 0;
    score = 0;
    gameOver = 0;
    awry = false;
    left_early = false;
    if (!REPLAY)
        new_circle_row(0, AI_CHASER);
    for (Circle*& circle : theCircles) {
        delete circle;
        circle = nullptr;
    }
    place_circle(0);
    current_x = POINTER_START_X;
    current_y = POINTER_START_Y;
}

// The pointer is taken once per frame, before the first disc moves, so that
// every disc of the frame sees the position that is recorded for it and a
// playback shows exactly the game that was played. A live game past the end
// of the recording goes on unrecorded.
void Engine::take_pointer(PointerMove move)
{
    auto& entries = recording.replay_player;
    if (REPLAY) {
        current_x = entries[score][ENTRY_X];
        current_y = entries[score][ENTRY_Y];
        return;
    }
    current_x += move.dx;
    current_y += move.dy;
    clamp_pointer(current_x, current_y);
    if (score < RECORDED_FRAMES) {
        entries[score][ENTRY_X] = current_x;
        entries[score][ENTRY_Y] = current_y;
    }
}

// A disc of unknown kind ends the run in the frame that would first show
// it, before it bounces, leans or hits.
void Engine::step_circles()
{
    for (moved_circles = 0; moved_circles < NUM_CIRCLES; ++moved_circles) {
        Circle* circle = theCircles[moved_circles];
        circle->update();
        if (!circle->known_kind()) {
            awry = true;
            return;
        }
        if (circle->getLeft() < 0 || circle->getRight() > FIELD_WIDTH)
            circle->collide(COLLIDE_HORIZONTAL);
        if (circle->getTop() < 0 || circle->getBottom() > FIELD_HEIGHT)
            circle->collide(COLLIDE_VERTICAL);
        circle->lean(current_x, current_y);
        gameOver += circle->testCollide(current_x, current_y, POINTER_SIZE);
    }
}

void Engine::level_up()
{
    levelCounter = 0;
    NUM_CIRCLES = std::min(NUM_CIRCLES + 1, MAX_CIRCLES);
    int slot = NUM_CIRCLES - 1;
    if (!REPLAY)
        new_circle_row(slot, AI_STRAIGHT);
    place_circle(slot);
}

void Engine::tick(PointerMove move)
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

// The frame shows the score it was played at, before the tick counted it.
void Engine::draw_frame(BITMAP* target) const
{
    clear_bitmap(target);
    blit(bg, target, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    for (int i = 0; i < moved_circles; ++i)
        theCircles[i]->draw(target);
    stretch_sprite(target, mouseBmp, current_x, current_y, POINTER_SIZE, POINTER_SIZE);
    char scoreString[64];
    std::snprintf(scoreString, sizeof(scoreString), "Score: %d", score - 1);
    draw_text_line(target, scoreString, SCORE_Y);
}

// A playback has no positions past the recording, so it ends there.
bool Engine::game_running() const
{
    return gameOver == 0 && !awry && !(REPLAY && score >= RECORDED_FRAMES);
}

int Engine::mainLoop(bool replay, FramePacing& pacing, const FrameObserver& observer)
{
    init_game(replay);
    while (game_running()) {
        if (!pacing.carry_on(*this)) {
            left_early = true;
            break;
        }
        tick(pacing.next_move(*this));
        if (awry)
            break;
        pacing.show(*this);
        if (observer && !observer(*this))
            break;
    }
    return score;
}

int Engine::play_back(FramePacing& pacing, const FrameObserver& observer)
{
    return mainLoop(true, pacing, observer);
}

StoreResult Engine::store_game(int stored_score)
{
    auto game = std::make_unique<Recording>(recording);
    StoreResult result = replays.store(stored_score, *game, [this](const std::string& best) {
        return check_replay(best.c_str()).trusted_score();
    });
    recording = *game;
    return result;
}

bool Engine::load_replay(const char* filename)
{
    ReplayRead read;
    return load_replay(filename, read);
}

bool Engine::load_replay(const char* filename, ReplayRead& read)
{
    auto loaded = std::make_unique<Recording>();
    if (!load_replay_file(filename, *loaded, read))
        return false;
    recording = *loaded;
    return true;
}

ReplayCheck Engine::check_replay(const char* filename)
{
    ReplayCheck check;
    ReplayRead read;
    if (!load_replay(filename, read))
        return check;
    UnpacedFrames undrawn(false);
    check.frames = play_back(undrawn);
    check.outcome = awry ? ReplayCheck::Outcome::UNKNOWN_KIND : ReplayCheck::Outcome::PLAYED;
    check.stored_score = read.stored_score;
    check.entries = read.entries;
    return check;
}

int ReplayCheck::trusted_score() const
{
    return playable() ? std::min(frames, entries) : 0;
}

std::string ReplayCheck::problem() const
{
    switch (outcome) {
    case Outcome::NO_GAME:
        return NO_GAME_PROBLEM;
    case Outcome::UNKNOWN_KIND:
        return "a disc of unknown kind comes into play in frame " + std::to_string(frames);
    default:
        return {};
    }
}
