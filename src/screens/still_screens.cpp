// The screens that stand still: the title, a message, and what they share.

#include <allegro.h>

#include "pictures/assets.h"
#include "rules/engine.h"
#include "pictures/text.h"
#include "screens/screens.h"

namespace {

constexpr int TITLE_MUSIC_VOLUME = 128;
// The controls, for a player who has not played yet, at the title's foot,
// and the title screen's notice above them, below its words.
constexpr const char* TITLE_CONTROLS = "The mouse steers   Escape: pause   M: music   F11: full screen";
constexpr int TITLE_CONTROLS_Y = SCREEN_HEIGHT - TEXT_EDGE - GLYPH_HEIGHT;
constexpr int TITLE_NOTICE_BOTTOM = TITLE_CONTROLS_Y - TEXT_LINE_HEIGHT;
// A message's last line ends at the middle of the screen, or lower when it
// takes more lines than the upper half holds.
constexpr int MESSAGE_BOTTOM = SCREEN_HEIGHT / 2;
constexpr const char* MESSAGE_PROMPT = "Press a key";

} // namespace

BITMAP* StillScreen::draw()
{
    if (shown_)
        return nullptr;
    shown_ = true;
    return screens_.buf.get();
}

void StillScreen::compose_picture()
{
    compose(screens_.buf.get());
    shown_ = false;
}

const InputEvent* StillScreen::first_key(const std::vector<InputEvent>& events)
{
    for (const InputEvent& event : events)
        if (event.kind == InputEvent::Kind::KEY)
            return &event;
    return nullptr;
}

// A key pressed before the title shows does not end it. The title tells
// the player, once, when games are not stored.
ScreenState* TitleScreen::begin(Frame& frame)
{
    frame.play_music(asset_path(Asset::TITLE_MUSIC), TITLE_MUSIC_VOLUME);
    frame.drop_waiting_input();
    compose_picture();
    return this;
}

void TitleScreen::compose(BITMAP* target)
{
    blit(picture_.bitmap(), target, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_text_line(target, TITLE_CONTROLS, TITLE_CONTROLS_Y);
    draw_notice(target, screens_.replays.take_notice(), TITLE_NOTICE_BOTTOM);
}

// The key that ends the title is taken and does not reach the menu; Escape
// quits. The music goes with the title (leave()).
ScreenState* TitleScreen::update(Frame& frame)
{
    const InputEvent* pressed = first_key(frame.events());
    if (!pressed)
        return this;
    if (pressed->key == GameKey::ESCAPE)
        return nullptr;
    frame.drop_waiting_input();
    return screens_.menu.begin();
}

void TitleScreen::leave(Frame& frame)
{
    frame.stop_music();
}

ScreenState* MessageScreen::begin(Frame& frame, const std::vector<std::string>& lines, Then then)
{
    lines_ = lines;
    then_ = then;
    lines_.insert(lines_.end(), {"", MESSAGE_PROMPT});
    compose_picture();
    frame.drop_waiting_input();
    return this;
}

void MessageScreen::compose(BITMAP* target)
{
    clear_bitmap(target);
    draw_notice(target, lines_, rows_bottom(lines_, MESSAGE_BOTTOM));
}

ScreenState* MessageScreen::update(Frame& frame)
{
    if (!first_key(frame.events()))
        return this;
    return then_ == Then::BACK ? screens_.back(frame) : screens_.after_replay(frame);
}

ScreenState* Screens::after_replay(Frame& frame)
{
    if (session == Session::ONE_FILE)
        return nullptr;
    return after_game(frame);
}

ScreenState* Screens::after_game(Frame& frame)
{
    if (from == From::SCORES)
        return scores.back(frame);
    return from == From::BOARD ? board_runs.back(frame) : title.begin(frame);
}

ScreenState* Screens::back(Frame& frame)
{
    if (session == Session::ONE_FILE)
        return nullptr;
    return from == From::MAIN_MENU ? menu.back() : after_game(frame);
}
