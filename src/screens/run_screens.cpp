// The screens of a run of the game loop in the window: a live game, its
// pause, and a playback.

#include <algorithm>

#include <allegro.h>

#include "rules/engine.h"
#include "files/replay_checks.h"
#include "files/replay_file.h"
#include "pictures/text.h"
#include "screens/screens.h"

namespace {

constexpr int PAUSED_BOTTOM = SCREEN_HEIGHT / 2;
constexpr const char* PAUSED_TEXT = "Paused";
constexpr const char* PAUSED_HELP = "Any key: go on     Escape: leave the game";
constexpr const char* CANNOT_PLAY = "This replay file cannot be played:";
// The marker of a race whose ghost was caught: small, in the top left
// corner, clear of the score.
constexpr int RACE_MARKER_X = 8;
constexpr int RACE_MARKER_Y = 10;
// A playback's last frame stays this long for discs FILE.
constexpr int HOLD_MS = 3000;
constexpr const char* RACE_WAITS = "Move the mouse to start";
constexpr int RACE_WAITS_BOTTOM = SCREEN_HEIGHT / 2;
// The ghost's score stands beside its pointer, level with its middle.
constexpr int GHOST_SCORE_GAP = 2;
constexpr int GHOST_SCORE_DROP = (POINTER_SIZE - GLYPH_HEIGHT) / 2;

bool has(const std::vector<InputEvent>& events, InputEvent::Kind kind)
{
    return std::any_of(events.begin(), events.end(), [kind](const InputEvent& event) { return event.kind == kind; });
}

bool escape_pressed(const std::vector<InputEvent>& events)
{
    return std::any_of(events.begin(), events.end(),
                       [](const InputEvent& event) { return event.is_key(GameKey::ESCAPE); });
}

} // namespace

// A key pressed or the focus lost before the run asks nothing of it. The
// engine's game has just begun.
void RunScreen::start(Frame& frame)
{
    frame.drop_waiting_input();
    started_ = false;
    drawn_ = false;
    over_ = false;
}

// Each frame starts FRAME_MS after the one before, or at once when it is
// late (after a pause), and is played as soon as it starts, so that the
// frame shows the pointer where the player has it. The frame after the last
// one is due at once: what follows the run comes without a wait.
ScreenState* RunScreen::play_frame(Frame& frame, PointerMove move)
{
    const int now = frame.now();
    frame_start_ = started_ ? std::max(frame_start_ + FRAME_MS, now) : now;
    started_ = true;
    Engine& engine = screens_.engine;
    engine.tick(move);
    // A disc of unknown kind ends the run before its frame is shown.
    if (engine.ended_awry())
        return finished(frame);
    drawn_ = true;
    over_ = !engine.game_running();
    return this;
}

BITMAP* RunScreen::draw()
{
    if (!drawn_)
        return nullptr;
    drawn_ = false;
    screens_.renderer.draw_frame(screens_.engine, screens_.buf.get());
    return screens_.buf.get();
}

FrameDue RunScreen::next_frame() const
{
    return over_ || !started_ ? AT_ONCE : FrameDue{frame_start_ + FRAME_MS, false};
}

ScreenState* GameScreen::begin(Frame& frame)
{
    screens_.race = Race{};
    screens_.engine.play_game();
    start(frame);
    waiting_ = false;
    return this;
}

ScreenState* GameScreen::begin_race(Frame& frame, const std::string& name, const std::vector<unsigned char>& bytes)
{
    ReplayCheck check;
    Race race = race_of(bytes, check);
    if (!race.on())
        return screens_.message.begin(frame, {CANNOT_PLAY, name, check.refusal()});
    screens_.engine.play_race(race.ghost->replay_circles, race.rows());
    start(frame);
    screens_.race = std::move(race);
    waiting_ = true;
    start_shown_ = false;
    pointer_seen_ = false;
    return this;
}

ScreenState* GameScreen::begin_race_file(Frame& frame, const std::string& file)
{
    const std::vector<unsigned char> bytes = read_replay_bytes(file.c_str());
    if (!holds_a_game(bytes.size()))
        return screens_.message.begin(frame, {CANNOT_PLAY, file, no_game_reason(file.c_str())});
    return begin_race(frame, file, bytes);
}

// The race's start, as it waits: the game's first frame before its tick,
// the ghost where it is in that frame.
BITMAP* GameScreen::draw()
{
    if (waiting_) {
        if (start_shown_)
            return nullptr;
        start_shown_ = true;
        BITMAP* frame = screens_.buf.get();
        screens_.renderer.draw_start(screens_.engine, frame);
        draw_ghost(frame);
        draw_notice(frame, {RACE_WAITS}, RACE_WAITS_BOTTOM);
        return frame;
    }
    BITMAP* frame = RunScreen::draw();
    if (frame && screens_.race.on())
        draw_ghost(frame);
    return frame;
}

// The ghost of the frame the player sees, with the score it will reach:
// the frame showing "Score: N" shows the recorded pointer of frame N. Once
// its game has ended, a marker says when.
void GameScreen::draw_ghost(BITMAP* frame) const
{
    const Race& race = screens_.race;
    const int shown = std::max(screens_.engine.getScore() - 1, 0);
    int x = 0;
    int y = 0;
    if (!race.ghost_at(shown, x, y)) {
        const std::string caught = "Ghost caught at " + std::to_string(race.ghost_frames);
        textout_ex(frame, font, caught.c_str(), RACE_MARKER_X, RACE_MARKER_Y, TEXT_COLOUR, TRANSPARENT_BACKGROUND);
        return;
    }
    screens_.renderer.draw_ghost(frame, x, y);
    const std::string score = std::to_string(race.ghost_frames);
    const int right_of = x + POINTER_SIZE + GHOST_SCORE_GAP;
    const int left_of = x - GHOST_SCORE_GAP - text_width(score);
    const int score_x = right_of + text_width(score) <= SCREEN_WIDTH ? right_of : left_of;
    textout_ex(frame, font, score.c_str(), score_x, y + GHOST_SCORE_DROP, makecol(GHOST_RGB.r, GHOST_RGB.g, GHOST_RGB.b),
               TRANSPARENT_BACKGROUND);
}

FrameDue GameScreen::next_frame() const
{
    return waiting_ ? ON_INPUT : RunScreen::next_frame();
}

// A place the mouse has gone to from where it was seen, a button or a key
// starts the race; Escape goes back. The mouse is the game's from the first
// frame on, its movement counted from then.
ScreenState* GameScreen::wait_for_player(Frame& frame)
{
    bool go = false;
    for (const InputEvent& event : frame.events()) {
        if (event.is_key(GameKey::ESCAPE))
            return screens_.back(frame);
        const bool moved = event.kind == InputEvent::Kind::POINTER_MOVED;
        if (moved && pointer_seen_ && (event.x != pointer_x_ || event.y != pointer_y_))
            go = true;
        if (moved) {
            pointer_seen_ = true;
            pointer_x_ = event.x;
            pointer_y_ = event.y;
        }
        if (event.kind == InputEvent::Kind::KEY || event.kind == InputEvent::Kind::BUTTON_PRESS)
            go = true;
    }
    if (!go)
        return this;
    // The run has not started: its first frame is due at once.
    waiting_ = false;
    frame.recentre_pointer();
    return this;
}

// The mouse is read only once the frame has started, as late as it allows:
// just before the tick.
ScreenState* GameScreen::update(Frame& frame)
{
    if (waiting_)
        return wait_for_player(frame);
    if (over())
        return finished(frame);
    const std::vector<InputEvent>& events = frame.events();
    if (escape_pressed(events) || has(events, InputEvent::Kind::FOCUS_LOST))
        return screens_.pause.begin();
    return play_frame(frame, frame.pointer_move());
}

void GameScreen::leave(Frame& frame)
{
    frame.free_pointer();
}

ScreenState* GameScreen::finished(Frame& frame)
{
    return screens_.storing.begin(frame, screens_.engine.getScore());
}

ScreenState* PauseScreen::begin()
{
    compose_picture();
    return this;
}

void PauseScreen::compose(BITMAP* target)
{
    draw_notice(target, {PAUSED_TEXT, PAUSED_HELP}, PAUSED_BOTTOM);
}

// Going on drops the movement the mouse made meanwhile.
ScreenState* PauseScreen::update(Frame& frame)
{
    const InputEvent* pressed = first_key(frame.events());
    if (!pressed)
        return this;
    if (pressed->key == GameKey::ESCAPE)
        return screens_.back(frame);
    frame.recentre_pointer();
    return &screens_.game;
}

ScreenState* PlaybackScreen::begin_file(Frame& frame, const std::string& file)
{
    const ReplayCheck& check = screens_.checks.check(file);
    if (check.refused())
        return screens_.message.begin(frame, {CANNOT_PLAY, file, replay_file_problem(file.c_str(), check)});
    const std::unique_ptr<Recording> loaded = read_recording_file(file.c_str());
    if (!loaded)
        return screens_.message.begin(frame,
                                      {CANNOT_PLAY, file, replay_file_problem(file.c_str(), ReplayCheck{})});
    screens_.engine.load_recording(*loaded);
    return begin_recording(frame);
}

ScreenState* PlaybackScreen::begin_bytes(Frame& frame, const std::string& name, const std::vector<unsigned char>& bytes)
{
    auto loaded = std::make_unique<Recording>();
    ReplayRead read;
    if (!decode_replay(bytes, *loaded, read))
        return screens_.message.begin(frame, {CANNOT_PLAY, name, NO_GAME_PROBLEM});
    screens_.engine.load_recording(*loaded);
    return begin_recording(frame);
}

ScreenState* PlaybackScreen::begin_recording(Frame& frame)
{
    screens_.engine.play_back();
    start(frame);
    return this;
}

ScreenState* PlaybackScreen::update(Frame& frame)
{
    if (over() || escape_pressed(frame.events()))
        return finished(frame);
    return play_frame(frame, {});
}

// discs FILE holds the last frame for a while; a playback from the menu
// goes straight on.
ScreenState* PlaybackScreen::finished(Frame& frame)
{
    if (screens_.session == Screens::Session::ONE_FILE && !screens_.engine.ended_awry())
        return screens_.last_frame.begin(frame);
    return screens_.after_replay(frame);
}

ScreenState* LastFrameScreen::begin(Frame& frame)
{
    frame.drop_waiting_input();
    until_ = frame.now() + HOLD_MS;
    return this;
}

ScreenState* LastFrameScreen::update(Frame& frame)
{
    const std::vector<InputEvent>& events = frame.events();
    const bool pressed = std::any_of(events.begin(), events.end(),
                                     [](const InputEvent& event) { return event.kind == InputEvent::Kind::KEY; });
    return pressed || frame.now() >= until_ ? screens_.after_replay(frame) : this;
}
