#include "Engine.h"

#include <algorithm>
#include <allegro.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Assets.h"
#include "Pictures.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/interruptions.h"
#include "platform/retrace.h"
#include "platform/sound.h"
#include "platform/window.h"

namespace {

constexpr int TITLE_MUSIC_VOLUME = 128;
// Notices: lines of the library's 8-pixel font, as many characters as fit
// the screen's width less a margin; the title screen's at its foot, below
// its words, the end screen's just above its footer.
constexpr int GLYPH_WIDTH = 8;
constexpr std::size_t NOTICE_COLUMNS = FIELD_WIDTH / GLYPH_WIDTH - 2;
constexpr int NOTICE_LINE_HEIGHT = 10;
constexpr int NOTICE_MARGIN = 3;
constexpr int NOTICE_BAND_COLOUR = 0;
constexpr int TITLE_NOTICE_BOTTOM = FIELD_HEIGHT - 10;
constexpr int PAUSED_BOTTOM = FIELD_HEIGHT / 2;
constexpr const char* PAUSED_TEXT = "Paused";
constexpr const char* PAUSED_HELP = "Any key: go on     Escape: leave the game";
constexpr int MESSAGE_BOTTOM = FIELD_HEIGHT / 2;
constexpr const char* MESSAGE_PROMPT = "Press a key";
constexpr const char* CANNOT_PLAY = "This replay file cannot be played:";
constexpr const char* NOT_STORED = "Not stored: ";

void draw_text_line(BITMAP* target, const char* text, int y)
{
    textout_centre_ex(target, font, text, FIELD_WIDTH / 2, y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
}

// The text split at spaces into lines of at most NOTICE_COLUMNS characters
// (a word longer than that, a long path, split where it must be).
std::vector<std::string> wrapped(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (text.size() - start > NOTICE_COLUMNS) {
        std::size_t space = text.rfind(' ', start + NOTICE_COLUMNS);
        std::size_t end = space != std::string::npos && space > start ? space : start + NOTICE_COLUMNS;
        lines.push_back(text.substr(start, end - start));
        start = end < text.size() && text[end] == ' ' ? end + 1 : end;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// A message for the player over a screen's picture: centred lines on a dark
// band, so that they read over any picture, the last one ending at bottom.
void draw_notice(BITMAP* target, const std::vector<std::string>& message, int bottom)
{
    std::vector<std::string> lines;
    for (const std::string& part : message)
        for (const std::string& line : wrapped(part))
            lines.push_back(line);
    if (lines.empty())
        return;
    int top = bottom - NOTICE_LINE_HEIGHT * static_cast<int>(lines.size());
    rectfill(target, 0, top - NOTICE_MARGIN, FIELD_WIDTH - 1, bottom - 1 + NOTICE_MARGIN, NOTICE_BAND_COLOUR);
    for (std::size_t i = 0; i < lines.size(); ++i)
        draw_text_line(target, lines[i].c_str(), top + NOTICE_LINE_HEIGHT * static_cast<int>(i));
}

// A paused game: its last frame stands under the pause message until the
// player goes on (any key) or leaves (Escape). No frame is counted meanwhile
// and the mouse is free; going on drops the movement it made.
bool paused_game_goes_on(const Engine& engine)
{
    draw_notice(engine.buf, {PAUSED_TEXT, PAUSED_HELP}, PAUSED_BOTTOM);
    present_frame(engine.buf);
    int key = wait_for_key();
    if (key == NO_KEY || key == KEY_ESC)
        return false;
    recentre_pointer();
    take_focus_loss();
    return true;
}

// The window's pacing: each frame starts FRAME_MS after the one before (the
// first at once), and the mouse is read only then, as late as the frame
// allows, so that the frame shows the pointer where the player has it.
// Escape or the loss of the window's focus, looked at then too, pauses a
// game, after which the next frame starts at once; Escape leaves a playback.
class WindowPacing : public FramePacing {
public:
    // A key pressed or the focus lost before the run asks nothing of it.
    WindowPacing()
    {
        clear_keys();
        take_focus_loss();
    }

    bool carry_on(const Engine& engine) override
    {
        if (started_)
            wait_until(frame_start_ + FRAME_MS);
        if (quit_requested())
            return false;
        bool escape = take_key_presses(KEY_ESC);
        bool focus_lost = take_focus_loss();
        if (engine.REPLAY)
            return !escape;
        return !(escape || focus_lost) || paused_game_goes_on(engine);
    }

    PointerMove next_move(const Engine& engine) override
    {
        frame_start_ = started_ ? std::max(frame_start_ + FRAME_MS, clock_ms()) : clock_ms();
        started_ = true;
        return engine.REPLAY ? PointerMove{} : read_pointer_move();
    }

    void show(Engine& engine) override
    {
        engine.draw_frame(engine.buf);
        wait_for_retrace();
        present_frame(engine.buf);
    }

private:
    bool started_ = false;
    int frame_start_ = 0;
};

} // namespace

void UnpacedFrames::show(Engine& engine)
{
    if (drawn_)
        engine.draw_frame(engine.buf);
}

Engine::Engine() : GameRules(clock_seeded_random())
{
    init();
}

Engine::~Engine()
{
    for (BITMAP* picture : {intro_bmp, entro_bmp, buf})
        destroy_bitmap(picture);
}

void Engine::init()
{
    renderer_ = std::make_unique<FrameRenderer>();
    start_pointer();
    buf = create_bitmap(FIELD_WIDTH, FIELD_HEIGHT);
    intro_bmp = load_picture(Asset::TITLE_PICTURE);
    entro_bmp = load_picture(Asset::END_PICTURE);
}

void Engine::draw_frame(BITMAP* target) const
{
    renderer_->draw_frame(*this, target);
}

int Engine::mainLoop(bool replay, FramePacing& pacing, const FrameObserver& observer)
{
    init_game(replay);
    left_early = false;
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

int Engine::play_game()
{
    WindowPacing pacing;
    return mainLoop(false, pacing);
}

int Engine::play_back(FramePacing& pacing, const FrameObserver& observer)
{
    return mainLoop(true, pacing, observer);
}

ReplayCheck Engine::show_replay(const char* filename)
{
    std::vector<unsigned char> bytes = read_replay_bytes(filename);
    ReplayCheck check = check_replay(bytes);
    ReplayRead read;
    if (check.playable() && decode_replay(bytes, recording, read))
        watch_recording();
    else
        show_message({CANNOT_PLAY, filename, check.problem()});
    return check;
}

void Engine::watch_recording()
{
    WindowPacing pacing;
    play_back(pacing);
}

StoreResult Engine::store_game(int stored_score)
{
    return replays.store(stored_score, recording);
}

bool Engine::load_replay(const char* filename)
{
    auto loaded = std::make_unique<Recording>();
    ReplayRead read;
    if (!load_replay_file(filename, *loaded, read))
        return false;
    recording = *loaded;
    return true;
}

void Engine::intro()
{
    FSOUND_STREAM* music = FSOUND_Stream_Open(asset_path(Asset::TITLE_MUSIC).c_str(), SOUND_MODE_LOOPING_STREAM, 0, 0);
    FSOUND_Stream_Play(SOUND_ANY_CHANNEL, music);
    FSOUND_SetVolume(SOUND_ALL_CHANNELS, TITLE_MUSIC_VOLUME);
    clear_keys();
    blit(intro_bmp, buf, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    draw_notice(buf, replays.take_notice(), TITLE_NOTICE_BOTTOM);
    present_frame(buf);
    wait_for_key();
    clear_keys();
    FSOUND_Stream_Stop(music);
}

EndChoice Engine::death(int final_score)
{
    clear_keys();
    StoreResult stored;
    if (!REPLAY)
        stored = store_game(final_score);
    char scoreLine[64];
    std::snprintf(scoreLine, sizeof(scoreLine), "Final Score: %d", final_score);
    blit(entro_bmp, buf, 0, 0, 0, 0, FIELD_WIDTH, FIELD_HEIGHT);
    draw_text_line(buf, END_PROMPT, END_PROMPT_Y);
    draw_text_line(buf, scoreLine, END_SCORE_Y);
    if (!stored.stored())
        draw_text_line(buf, (NOT_STORED + stored.failure).c_str(), END_STORE_Y);
    draw_notice(buf, replays.take_notice(), END_FOOTER_TOP);
    present_frame(buf);
    for (;;) {
        switch (wait_for_key()) {
        case NO_KEY:
            return EndChoice::QUIT;
        case KEY_R:
            return EndChoice::WATCH_REPLAY;
        case KEY_N:
            return EndChoice::QUIT;
        case KEY_Y:
            return EndChoice::PLAY_AGAIN;
        }
    }
}

void Engine::show_message(const std::vector<std::string>& lines)
{
    clear_bitmap(buf);
    std::vector<std::string> message = lines;
    message.insert(message.end(), {"", MESSAGE_PROMPT});
    draw_notice(buf, message, MESSAGE_BOTTOM);
    present_frame(buf);
    clear_keys();
    wait_for_key();
}
