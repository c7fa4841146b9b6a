#include <cstdio>

#include "rules/engine.h"
#include "pictures/globals.h"
#include "pictures/graphics.h"
#include "files/replay_checks.h"
#include "system/safe_file.h"
#include "screens/screens.h"

namespace {

constexpr int MENU_FIRST_Y = 150;
constexpr double MENU_SPREAD = 1.5;
constexpr const char* NO_GAME_YET = " (no game yet)";
constexpr const char* PLAY_FIRST = "Play a game first";

// No game has been stored there yet: a fresh profile's. Anything else
// there, a folder or a link to nowhere, is the player's, and choosing it
// says what is wrong with it.
bool no_game_yet(const std::string& file)
{
    return nothing_at(file.c_str());
}

Graphics& graphics()
{
    return *Globals::Instance()->getGraphics();
}

} // namespace

// The replay entries show what the two files hold now.
ScreenState* MenuScreen::begin()
{
    std::snprintf(entries_[PLAY], MENU_NAME_LENGTH, "Play");
    fill_replay_entry(LAST_REPLAY, "Last Replay", screens_.replays.last_replay());
    fill_replay_entry(BEST_REPLAY, "Best Replay", screens_.replays.best_replay());
    std::snprintf(entries_[QUIT], MENU_NAME_LENGTH, "Quit");
    const bool first_game = no_game_yet(screens_.replays.best_replay());
    std::snprintf(entries_[CHALLENGE_BEST], MENU_NAME_LENGTH, "Challenge Best%s", first_game ? NO_GAME_YET : "");
    std::snprintf(entries_[SCORES], MENU_NAME_LENGTH, "Scores");
    std::snprintf(entries_[BOARD], MENU_NAME_LENGTH, "Board");
    selection_ = 0;
    awaiting_release_ = true;
    frames_shown_ = 0;
    keys_.clear();
    pointer_seen_ = false;
    return this;
}

ScreenState* MenuScreen::back()
{
    const int chosen = selection_;
    begin();
    selection_ = chosen;
    return this;
}

// A replay's entry: the file's stored score, marked when the file does not
// play back to it or cannot be played at all.
void MenuScreen::fill_replay_entry(int entry, const char* title, const std::string& file)
{
    const ReplayCheck& check = screens_.checks.check(file);
    const char* mark = check.outcome == ReplayCheck::Outcome::UNKNOWN_KIND ? ", unplayable"
                       : check.verified()                                  ? ""
                                                                           : ", unverified";
    std::snprintf(entries_[entry], MENU_NAME_LENGTH, "%s (Score %d%s)", title, check.stored_score, mark);
}

// A frame begins once the one before has been shown and its delay waited;
// then one waiting key is taken, the first frame shown before any. The
// measuring of the frame rate starts with the first frame shown.
ScreenState* MenuScreen::update(Frame& frame)
{
    now_ = frame.now();
    for (const InputEvent& event : frame.events())
        if (event.kind == InputEvent::Kind::KEY)
            keys_.push_back(event.key);
        else if (!awaiting_release_ && frames_shown_ > 0 && !follow_mouse(event))
            return chosen(frame);
    if (awaiting_release_) {
        if (frame.key_held(GameKey::ENTER))
            return this;
        awaiting_release_ = false;
        graphics().resume_measuring(now_);
    }
    if (frames_shown_ == 0)
        return this;
    graphics().begin_frame(now_);
    if (keys_.empty())
        return this;
    const GameKey key = keys_.front();
    keys_.pop_front();
    if (key == GameKey::ESCAPE)
        return screens_.title.begin(frame);
    return Menus::handle_key(key, ENTRIES - 1, selection_) ? chosen(frame) : this;
}

BITMAP* MenuScreen::draw()
{
    if (awaiting_release_)
        return nullptr;
    screens_.menus->draw_frame(ENTRIES - 1, MENU_FIRST_Y, MENU_SPREAD, entries_, selection_);
    graphics().update(now_);
    ++frames_shown_;
    return graphics().get_buffer();
}

FrameDue MenuScreen::next_frame() const
{
    return awaiting_release_ ? ON_INPUT : FrameDue{graphics().next_frame_due(), false};
}

// Pointing at an entry selects it, so that the highlight follows the mouse;
// a click of the left button on one chooses it.
bool MenuScreen::follow_mouse(const InputEvent& event)
{
    const bool moved = event.kind == InputEvent::Kind::POINTER_MOVED;
    const bool clicked = event.kind == InputEvent::Kind::BUTTON_PRESS && event.button == MouseButton::LEFT;
    if (!moved && !clicked)
        return true;
    const bool went = pointer_seen_ && (event.x != pointer_x_ || event.y != pointer_y_);
    pointer_seen_ = true;
    pointer_x_ = event.x;
    pointer_y_ = event.y;
    if (moved && !went)
        return true;
    const int entry = screens_.menus->entry_at(ENTRIES - 1, MENU_FIRST_Y, MENU_SPREAD, event.x, event.y);
    if (entry == NO_ENTRY)
        return true;
    selection_ = entry;
    return !clicked;
}

// An entry that needs a game says so while there is none, rather than why
// the file it would play cannot be read.
ScreenState* MenuScreen::chosen(Frame& frame)
{
    screens_.from = Screens::From::MAIN_MENU;
    const ReplayStore& replays = screens_.replays;
    const std::string needed = selection_ == LAST_REPLAY ? replays.last_replay()
                               : selection_ == BEST_REPLAY || selection_ == CHALLENGE_BEST ? replays.best_replay()
                                                                                            : "";
    if (!needed.empty() && no_game_yet(needed))
        return screens_.message.begin(frame, {PLAY_FIRST}, MessageScreen::Then::BACK);
    switch (selection_) {
    case PLAY:
        return screens_.game.begin(frame);
    case LAST_REPLAY:
        return screens_.playback.begin_file(frame, replays.last_replay());
    case BEST_REPLAY:
        return screens_.playback.begin_file(frame, replays.best_replay());
    case CHALLENGE_BEST:
        return screens_.game.begin_race_file(frame, replays.best_replay());
    case SCORES:
        return screens_.scores.begin(frame);
    case BOARD:
        return screens_.board_runs.begin(frame);
    default:
        return nullptr;
    }
}
