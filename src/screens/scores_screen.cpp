// The score table's screen: the ten best games, one a row.

#include <allegro.h>
#include <cstdio>
#include <ctime>

#include "rules/engine.h"
#include "pictures/text.h"
#include "rules/board_protocol.h"
#include "screens/list_rows.h"
#include "screens/screens.h"

namespace {

constexpr int EMPTY_Y = 80;
constexpr const char* TITLE = "Scores";
constexpr const char* EMPTY = "No games yet: play one.";
constexpr const char* HELP = "Enter: watch   C: race it   Delete: remove   Escape: back";
constexpr const char* CONFIRM = "Remove this game from the table?  [Y]es / [N]o";
constexpr const char* NOT_REMOVED = "It could not be removed: ";

// "1.   1048   0:20   2026-12-21 07:01": the place, the score, the game's
// length and the local date it was stored.
std::string row_text(int place, const ScoreRow& row)
{
    // Stays empty when the time cannot be converted, so the row then shows no date.
    char date[32] = "";
    const std::time_t when = static_cast<std::time_t>(row.date);
    std::tm local{};
    if (localtime_r(&when, &local))
        std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    char text[96];
    // place counts from 0 and is shown from 1; the width of 2 keeps the tenth row in line with the
    // others.
    std::snprintf(text, sizeof text, "%2d.  %7d   %6s   %s", place + 1, row.score,
                  score_as_time(row.score, TimeShown::SECONDS).c_str(), date);
    return text;
}

} // namespace

// Reads the table afresh on every entry and drops waiting input, so that a key pressed before the
// list appeared does not act on it.
ScreenState* ScoresScreen::begin(Frame& frame)
{
    rows_ = screens_.replays.scores().rows(verified_score_of);
    selection_ = 0;
    confirming_ = false;
    said_.clear();
    frame.drop_waiting_input();
    compose_picture();
    return this;
}

ScreenState* ScoresScreen::back(Frame& frame)
{
    // Remembered by file and not by index, since begin() reads the rows again and they may have
    // moved. The empty table has no row to look up.
    const std::string chosen = rows_.empty() ? "" : rows_[selection_].file;
    begin(frame);
    // When the file is no longer listed, the selection stays on the first row, where begin() put
    // it.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].file == chosen)
            selection_ = static_cast<int>(i);
    // begin() composed the picture with the first row chosen, so it is composed again for the
    // restored selection.
    compose_picture();
    return this;
}

void ScoresScreen::compose(BITMAP* target)
{
    clear_bitmap(target);
    draw_list_title(target, TITLE);
    if (rows_.empty())
        draw_text_line(target, EMPTY, EMPTY_Y);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        draw_list_row(target, static_cast<int>(i), row_text(static_cast<int>(i), rows_[i]),
                      static_cast<int>(i) == selection_);
    // The question and the last message share one place, and the question goes first.
    if (confirming_)
        draw_notice(target, {CONFIRM}, LIST_SAID_BOTTOM);
    else if (!said_.empty())
        draw_notice(target, {said_}, LIST_SAID_BOTTOM);
    draw_notice(target, {HELP}, LIST_HELP_BOTTOM);
}

ScreenState* ScoresScreen::update(Frame& frame)
{
    for (const InputEvent& event : frame.events()) {
        // Decided anew for each event, so a Delete and the Y answering it work even within one
        // frame.
        ScreenState* next = confirming_ ? confirm(event) : take(frame, event);
        if (next != this)
            return next;
    }
    return this;
}

ScreenState* ScoresScreen::take(Frame& frame, const InputEvent& event)
{
    const int rows = static_cast<int>(rows_.size());
    if (move_choice(event, rows, selection_)) {
        compose_picture();
    } else if (event.is_key(GameKey::ESCAPE)) {
        // The menu's back() keeps the entry that was selected there, which its begin() would
        // reset.
        return screens_.menu.back();
    } else if ((event.is_key(GameKey::ENTER) || event.is_key(GameKey::PAD_ENTER)) && rows > 0) {
        screens_.from = Screens::From::SCORES;
        return screens_.playback.begin_file(frame, screens_.replays.scores().path(rows_[selection_]));
    } else if (event.is_key(GameKey::C) && rows > 0) {
        screens_.from = Screens::From::SCORES;
        return screens_.game.begin_race_file(frame, screens_.replays.scores().path(rows_[selection_]));
    } else if (event.is_key(GameKey::DELETE) && rows > 0) {
        // Nothing is removed yet: the next key goes to confirm().
        confirming_ = true;
        compose_picture();
    }
    return this;
}

ScreenState* ScoresScreen::confirm(const InputEvent& event)
{
    // Mouse events are ignored while the question stands, so selection_ still names the row it was
    // asked about.
    if (event.kind != InputEvent::Kind::KEY)
        return this;
    // Any key closes the question, and any but Y leaves the table as it is.
    confirming_ = false;
    said_.clear();
    if (event.is_key(GameKey::Y)) {
        // An empty answer means the game was removed; otherwise it is the reason shown to the
        // player.
        const std::string why = screens_.replays.scores().remove(rows_[selection_], verified_score_of);
        if (!why.empty())
            said_ = NOT_REMOVED + why;
        // What the table holds now, also when another game or a lost file
        // changed it meanwhile.
        rows_ = screens_.replays.scores().rows(verified_score_of);
        // Removing the last of ten rows moves the selection from 9 to 8. For an empty table the
        // inner max turns -1 into 0.
        selection_ = std::min(selection_, std::max(0, static_cast<int>(rows_.size()) - 1));
    }
    compose_picture();
    return this;
}
