#include "Engine.h"

#include <algorithm>
#include <allegro.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Circle.h"
#include "platform/clock.h"
#include "platform/fatal.h"
#include "platform/retrace.h"
#include "platform/safe_file.h"
#include "platform/sound.h"

namespace {

constexpr int POINTER_START_X = 590;
constexpr int POINTER_START_Y = 430;
constexpr int MOUSE_CENTRE_X = FIELD_WIDTH / 2;
constexpr int MOUSE_CENTRE_Y = FIELD_HEIGHT / 2;
constexpr int SCORE_Y = 10;
constexpr int PROMPT_Y = 450;
constexpr int FINAL_SCORE_Y = 460;
constexpr const char* PLAY_AGAIN_PROMPT = "Play again?  [Y]es / [N]o / [R]eplay";
constexpr const char* TITLE_MUSIC = "Music//authentically_chinese.ogg";
constexpr int TITLE_MUSIC_VOLUME = 128;

// The five entries after a game's last frame are written as the recording
// holds them; a playback reads them but never reaches them.
constexpr int TRAILING_ENTRIES = 5;
constexpr std::size_t FIELD_BYTES = REPLAY_FIELD_BYTES;
constexpr std::size_t CIRCLE_FIELDS = MAX_CIRCLES * CIRCLE_VALS_COUNT;
constexpr std::size_t ENTRY_FIELDS = 2;
constexpr std::size_t MAX_REPLAY_BYTES = REPLAY_ENTRIES_OFFSET + REPLAY_ENTRY_BYTES * RECORDED_FRAMES;

void put_field(std::vector<unsigned char>& bytes, int value)
{
    auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < FIELD_BYTES; ++i)
        bytes.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

int get_field(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < FIELD_BYTES; ++i)
        v |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return static_cast<int>(v);
}

// Reads consecutive fields into values from offset on, as far as the file
// holds whole fields; values beyond the end of the file stay as they were.
// Returns the offset after the fields.
std::size_t get_fields(const std::vector<unsigned char>& bytes, std::size_t offset, int* values,
                       std::size_t count)
{
    for (std::size_t i = 0; i < count && offset + FIELD_BYTES <= bytes.size(); ++i, offset += FIELD_BYTES)
        values[i] = get_field(bytes, offset);
    return offset;
}

void empty_keyboard_buffer()
{
    while (keypressed())
        readkey();
}

void fatal_load(const char* what)
{
    char message[128];
    std::snprintf(message, sizeof(message), "Could not load %s", what);
    fatal(message);
}

BITMAP* load_picture(const char* path, const char* what)
{
    BITMAP* picture = load_bitmap(path, nullptr);
    if (!picture)
        fatal_load(what);
    return picture;
}

void clamp_pointer(int& x, int& y)
{
    if (x < 0)
        x = 0;
    if (x > POINTER_MAX_X)
        x = POINTER_MAX_X;
    if (y < 0)
        y = 0;
    if (y > POINTER_MAX_Y)
        y = POINTER_MAX_Y;
}

// The mouse movement since the last read; the system mouse goes back to the
// centre so that it never stops at the window's edge.
void read_mouse_move(int& x_move, int& y_move)
{
    get_mouse_mickeys(&x_move, &y_move);
    position_mouse(MOUSE_CENTRE_X, MOUSE_CENTRE_Y);
}

void wait_until(int tick)
{
    while (clock_ms() < tick) {
    }
}

} // namespace

Engine::Engine()
{
    init();
}

void Engine::init()
{
    REPLAY = false;
    bg = getBackGround();
    mouseBmp = initMouse();
    buf = create_bitmap(FIELD_WIDTH, FIELD_HEIGHT);
    intro_bmp = load_picture("gfx//intro.jpg", "gfx/intro.jpg");
    entro_bmp = load_picture("gfx//entro.jpg", "gfx/entro.jpg");
}

BITMAP* Engine::getBackGround()
{
    return load_picture("gfx/bg.jpg", "gfx/bg.jpg");
}

BITMAP* Engine::initMouse()
{
    install_mouse();
    BITMAP* pointer = load_picture("gfx//MousePointer.bmp", "gfx/MousePointer.bmp");
    set_mouse_range(0, 0, POINTER_MAX_X, POINTER_MAX_Y);
    set_mouse_speed(1, 1);
    return pointer;
}

void Engine::new_circle_row(int slot, int ai_type)
{
    int* row = replay_circles[slot];
    row[AI_TYPE] = ai_type;
    row[CIR_X] = rand() % 50 + 10;
    row[CIR_Y] = rand() % 50 + 10;
    row[CIR_SIZE] = rand() % 30 + 20;
    row[CIR_X_VEL] = rand() % 20 - 10;
    row[CIR_Y_VEL] = rand() % 20 - 10;
}

void Engine::place_circle(int slot)
{
    const int* row = replay_circles[slot];
    delete theCircles[slot];
    theCircles[slot] = new Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL],
                                  row[CIR_Y_VEL]);
}

void Engine::init_game()
{
    NUM_CIRCLES = 1;
    levelCounter = 0;
    score = 0;
    gameOver = 0;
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
void Engine::take_pointer(int x_move, int y_move)
{
    if (REPLAY) {
        current_x = replay_player[score][0];
        current_y = replay_player[score][1];
        return;
    }
    current_x += x_move;
    current_y += y_move;
    clamp_pointer(current_x, current_y);
    if (score < RECORDED_FRAMES) {
        replay_player[score][0] = current_x;
        replay_player[score][1] = current_y;
    }
}

void Engine::step_circles()
{
    for (int i = 0; i < NUM_CIRCLES; ++i) {
        Circle* circle = theCircles[i];
        circle->update();
        circle->draw(buf);
        if (circle->getLeft() < 0 || circle->getRight() > FIELD_WIDTH)
            circle->collide(COLLIDE_HORIZONTAL);
        if (circle->getTop() < 0 || circle->getBottom() > FIELD_HEIGHT)
            circle->collide(COLLIDE_VERTICAL);
        circle->lean(current_x, current_y);
        gameOver += circle->testCollide(current_x, current_y, POINTER_SIZE);
    }
}

void Engine::draw_score()
{
    std::snprintf(scoreString, sizeof(scoreString), "Score: %d", score);
    textout_centre_ex(buf, font, scoreString, FIELD_WIDTH / 2, SCORE_Y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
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

void Engine::game_frame(int x_move, int y_move)
{
    clear_bitmap(buf);
    blit(bg, buf, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    take_pointer(x_move, y_move);
    step_circles();
    stretch_sprite(buf, mouseBmp, current_x, current_y, POINTER_SIZE, POINTER_SIZE);
    draw_score();
    levelCounter += 1;
    score += 1;
    if (levelCounter >= LEVEL_FRAMES)
        level_up();
}

// A playback has no positions past the recording, so it ends there.
bool Engine::game_running() const
{
    return gameOver == 0 && !(REPLAY && score >= RECORDED_FRAMES);
}

int Engine::play_game()
{
    REPLAY = false;
    return mainLoop();
}

int Engine::mainLoop()
{
    init_game();
    while (game_running())
        paced_frame();
    return score;
}

void Engine::paced_frame()
{
    int start_tick = clock_ms();
    int x_move = 0;
    int y_move = 0;
    if (!REPLAY)
        read_mouse_move(x_move, y_move);
    game_frame(x_move, y_move);
    wait_for_retrace();
    wait_until(start_tick + FRAME_MS);
    blit(buf, screen, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
}

int Engine::run_unpaced()
{
    init_game();
    while (game_running())
        game_frame(0, 0);
    return score;
}

void Engine::store_game(int stored_score)
{
    std::vector<unsigned char> bytes;
    int entries = replay_entries_for_score(stored_score);
    bytes.reserve(FIELD_BYTES * (1 + CIRCLE_FIELDS + ENTRY_FIELDS * entries));
    put_field(bytes, stored_score);
    for (const auto& row : replay_circles)
        for (int value : row)
            put_field(bytes, value);
    for (int k = 0; k < entries; ++k) {
        put_field(bytes, replay_player[k][0]);
        put_field(bytes, replay_player[k][1]);
    }
    replace_file(LAST_REPLAY_FILE, bytes);
    if (stored_score > read_stored_score(BEST_REPLAY_FILE))
        replace_file(BEST_REPLAY_FILE, bytes);
}

bool Engine::load_replay(const char* filename)
{
    std::vector<unsigned char> bytes;
    if (!read_plain_file(filename, MAX_REPLAY_BYTES, bytes) || bytes.size() < FIELD_BYTES)
        return false;
    int entries = replay_entries_for_score(get_field(bytes, 0));
    std::size_t offset = get_fields(bytes, FIELD_BYTES, &replay_circles[0][0], CIRCLE_FIELDS);
    get_fields(bytes, offset, &replay_player[0][0], ENTRY_FIELDS * entries);
    return true;
}

void Engine::show_replay(const char* filename)
{
    if (!load_replay(filename))
        return;
    REPLAY = true;
    mainLoop();
}

// S + 5 may not fit in 32 bits.
int replay_entries_for_score(int stored_score)
{
    std::int64_t wanted = static_cast<std::int64_t>(stored_score) + TRAILING_ENTRIES;
    return static_cast<int>(std::clamp<std::int64_t>(wanted, 0, RECORDED_FRAMES));
}

int read_stored_score(const char* filename)
{
    std::vector<unsigned char> bytes;
    if (!read_plain_file(filename, FIELD_BYTES, bytes) || bytes.size() < FIELD_BYTES)
        return 0;
    return get_field(bytes, 0);
}

void Engine::intro()
{
    FSOUND_STREAM* music = FSOUND_Stream_Open(TITLE_MUSIC, SOUND_MODE_LOOPING_STREAM, 0, 0);
    FSOUND_Stream_Play(SOUND_ANY_CHANNEL, music);
    FSOUND_SetVolume(SOUND_ALL_CHANNELS, TITLE_MUSIC_VOLUME);
    empty_keyboard_buffer();
    while (!keypressed())
        blit(intro_bmp, screen, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    empty_keyboard_buffer();
    FSOUND_Stream_Stop(music);
}

int Engine::death(int final_score)
{
    clear_keybuf();
    if (!REPLAY)
        store_game(final_score);
    char scoreLine[64];
    std::snprintf(scoreLine, sizeof(scoreLine), "Final Score: %d", final_score);
    blit(entro_bmp, buf, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    textout_centre_ex(buf, font, PLAY_AGAIN_PROMPT, FIELD_WIDTH / 2, PROMPT_Y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
    textout_centre_ex(buf, font, scoreLine, FIELD_WIDTH / 2, FINAL_SCORE_Y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
    blit(buf, screen, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    for (;;) {
        if (key[KEY_R]) {
            REPLAY = true;
            return 1;
        }
        if (key[KEY_N])
            return 0;
        if (key[KEY_Y]) {
            REPLAY = false;
            return 1;
        }
    }
}
