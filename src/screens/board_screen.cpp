// The Board screen: the scoreboard's top runs, fetched in the background,
// each to watch or to race.

#include <allegro.h>
#include <cstdio>

#include "pictures/text.h"
#include "rules/board_answer.h"
#include "rules/engine.h"
#include "screens/list_rows.h"
#include "screens/screens.h"

namespace {

// As many as the screen has rows for.
constexpr int LISTED_RUNS = 10;
// How often the screen looks whether a fetch has been answered.
constexpr int FETCH_LOOK_MS = 50;
constexpr int SAID_MIDDLE = SCREEN_HEIGHT / 2;
constexpr const char* TITLE = "Board";
// The star takes the name's width from NAME_MAX_CHARACTERS, and the heading goes through the same
// format as the runs, so the columns line up.
constexpr const char* ROW_FORMAT = "%5s  %-*s  %6s  %7s";
constexpr const char* HELP = "Enter: watch   C: race it   R: fetch again   Escape: back";
constexpr const char* HELP_WITHOUT_RUNS = "R: fetch again   Escape: back";
constexpr const char* HELP_WITHOUT_BOARD = "Escape: back";
const std::vector<std::string> NO_BOARD = {"No board is set.", "To choose one, start the game with its address:", "",
                                           "discs --board http://HOST:PORT", "", "The game remembers it."};

// "   1.  alice                     1048  0:20.96", in columns under the
// heading.
std::string row_text(const char* rank, const char* name, const char* score, const char* time)
{
    char text[96];
    std::snprintf(text, sizeof text, ROW_FORMAT, rank, NAME_MAX_CHARACTERS, name, score, time);
    return text;
}

std::string row_text(const ListedRun& run)
{
    // The full stop joins the number before padding, so "1." and "10." end in the same column.
    const std::string rank = std::to_string(run.rank) + ".";
    return row_text(rank.c_str(), run.name.c_str(), std::to_string(run.score).c_str(),
                    score_as_time(run.score, TimeShown::HUNDREDTHS).c_str());
}

bool chooses(const InputEvent& event)
{
    return event.is_key(GameKey::ENTER) || event.is_key(GameKey::PAD_ENTER);
}

} // namespace

BoardScreen::BoardScreen(Screens& screens) : StillScreen(screens) {}

BoardScreen::~BoardScreen() = default;

// Opens the screen afresh: a run under way is dropped, the choice returns to the first row and the
// list is asked for again. back() is the way in that keeps the list and the choice.
ScreenState* BoardScreen::begin(Frame& frame)
{
    run_.reset();
    selection_ = 0;
    fetch_list(frame);
    frame.drop_waiting_input();
    compose_picture();
    return this;
}

ScreenState* BoardScreen::back(Frame& frame)
{
    said_.clear();
    frame.drop_waiting_input();
    compose_picture();
    return this;
}

// The old rows and message go before the board is looked at, so without a board the list stays
// empty and no fetch starts. selection_ keeps its old value until list_fetched() resets it, so it
// must not index runs_ in between. Redrawing is left to the caller.
void BoardScreen::fetch_list(const Frame& frame)
{
    runs_.clear();
    list_.reset();
    said_.clear();
    if (screens_.board.empty())
        return;
    list_ = frame.fetch_from_board(board_runs_url(screens_.board, LISTED_RUNS));
    said_ = "Fetching the top runs from " + board_host(screens_.board) + "...";
}

void BoardScreen::list_fetched()
{
    // runs_ is looked at only after the answer has been read into it. An answer that reads well
    // but lists nothing gets its own line, runs that arrived clear the fetching line, and a failed
    // read without runs leaves said_ as read_board_runs() left it.
    if (read_board_runs(list_->answer(), runs_, said_) && runs_.empty())
        said_ = "The board at " + board_host(screens_.board) + " has no runs yet: send one with U on the end screen.";
    else if (!runs_.empty())
        said_.clear();
    // An empty list_ keeps update() from taking the same answer twice and lets next_frame() stop
    // looking.
    list_.reset();
    selection_ = 0;
    compose_picture();
}

// runs_ is indexed unchecked, so a run must be listed; take() sees to that. The use and the run's
// name are kept in members because the answer is taken in a later update(), by run_fetched().
void BoardScreen::fetch_run(const Frame& frame, FetchedUse use)
{
    use_ = use;
    const ListedRun& run = runs_[selection_];
    run_ = frame.fetch_from_board(board_replay_url(screens_.board, run.id));
    fetching_ = run.name + "'s run";
    said_ = "Fetching " + fetching_ + "...";
    compose_picture();
}

// The run is watched or raced only once it is whole and plausible; a race
// replaces challenge.rep only then. Otherwise the screen says why: the
// board's answer in its own line, what is wrong with what it sent after
// the run's name.
ScreenState* BoardScreen::run_fetched(Frame& frame)
{
    std::vector<unsigned char> replay;
    // Moving the transfer out empties run_, so keys answer again whatever comes of the run, while
    // the answer itself lives to the end of this function.
    const std::unique_ptr<BoardTransfer> fetched = std::move(run_);
    ScreenState* next = this;
    if (read_board_replay(fetched->answer(), replay, said_)) {
        next = play_fetched(frame, fetched->answer().url, replay);
        if (!said_.empty())
            said_ = fetching_ + ": " + said_;
    }
    if (next == this)
        compose_picture();
    return next;
}

ScreenState* BoardScreen::play_fetched(Frame& frame, const std::string& url, const std::vector<unsigned char>& replay)
{
    // An empty string means no problem, and the same assignment clears the fetching line before
    // the run is played or raced.
    said_ = fetched_run_problem(replay, use_);
    if (!said_.empty())
        return this;
    screens_.from = Screens::From::BOARD;
    if (use_ == FetchedUse::WATCHED)
        return screens_.playback.begin_bytes(frame, url, replay);
    const std::string kept = keep_fetched_race(screens_.replays.folder(), replay, said_);
    // Without a kept file there is nothing to race, so the screen stays and run_fetched() puts the
    // run's name before any reason in said_.
    return kept.empty() ? this : screens_.game.begin_race_file(frame, kept);
}

void BoardScreen::compose(BITMAP* target)
{
    clear_bitmap(target);
    const std::string titled = std::string(TITLE) + " at " + board_host(screens_.board);
    // The host joins the title only when a board is set and the whole line fits TEXT_WIDEST;
    // otherwise the bare title stands.
    draw_list_title(target, !screens_.board.empty() && text_width(titled) <= TEXT_WIDEST ? titled.c_str() : TITLE);
    if (!runs_.empty())
        draw_text_line(target, row_text("Rank", "Name", "Score", "Time").c_str(), LIST_HEADING_Y);
    for (std::size_t i = 0; i < runs_.size(); ++i)
        draw_list_row(target, static_cast<int>(i), row_text(runs_[i]), static_cast<int>(i) == selection_);
    // There is at least one line in either case, so front() below is valid even when said_ is
    // empty.
    const std::vector<std::string> said = screens_.board.empty() ? NO_BOARD : std::vector<std::string>{said_};
    if (!said.front().empty())
        draw_notice(target, said, runs_.empty() ? rows_bottom(said, SAID_MIDDLE) : LIST_SAID_BOTTOM);
    const char* help = screens_.board.empty() ? HELP_WITHOUT_BOARD : runs_.empty() ? HELP_WITHOUT_RUNS : HELP;
    draw_notice(target, {help}, LIST_HELP_BOTTOM);
}

// A fetch answered is taken before the keys; while a run is being fetched,
// only Escape answers.
ScreenState* BoardScreen::update(Frame& frame)
{
    // Moved on before anything can return, so that next_frame() has a time ahead to give: an
    // update at 1000 asks for the next look at 1050.
    fetch_look_ = frame.now() + FETCH_LOOK_MS;
    if (list_ && list_->answered())
        list_fetched();
    if (run_ && run_->answered()) {
        ScreenState* next = run_fetched(frame);
        if (next != this)
            return next;
    }
    for (const InputEvent& event : frame.events()) {
        ScreenState* next = take(frame, event);
        // Another screen has taken over, so the events left in this frame are not applied to the
        // one being left.
        if (next != this)
            return next;
    }
    return this;
}

ScreenState* BoardScreen::take(Frame& frame, const InputEvent& event)
{
    if (event.is_key(GameKey::ESCAPE)) {
        // With both transfers dropped, update() has no late answer to take once the player has
        // left.
        list_.reset();
        run_.reset();
        return screens_.menu.back();
    }
    // Escape is handled above so that neither a fetch nor a missing board blocks the way out.
    // Passing over the other keys keeps a second fetch from replacing run_ and the list from
    // changing meanwhile.
    if (run_ || screens_.board.empty())
        return this;
    // Guards both calls of fetch_run(), as the list is empty while it is being fetched or after a
    // failure.
    const bool listed = !runs_.empty();
    if (event.is_key(GameKey::R)) {
        fetch_list(frame);
        compose_picture();
    } else if (move_choice(event, static_cast<int>(runs_.size()), selection_)) {
        compose_picture();
    } else if (listed && chooses(event)) {
        fetch_run(frame, FetchedUse::WATCHED);
    } else if (listed && event.is_key(GameKey::C)) {
        fetch_run(frame, FetchedUse::RACED);
    }
    return this;
}

// While a fetch is under way the screen looks again now and then.
FrameDue BoardScreen::next_frame() const
{
    // An answer is noticed only when update() asks for it, so the screen must wake without any key
    // being pressed.
    if (list_ || run_)
        return FrameDue{fetch_look_, true};
    return StillScreen::next_frame();
}
