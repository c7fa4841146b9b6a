#ifndef DISCS_SCREENS_SCREENS_H
#define DISCS_SCREENS_SCREENS_H

// The game's screens, each a state of the one loop (screens/screen_loop.h),
// and the set of them that one run of the game goes through. A new screen
// is a class here, a member of Screens, and a begin...() that the screen
// leading to it calls with the frame and returns; what it reads of the
// player and asks of the devices goes through that Frame. Its code goes
// beside these, in a file of its own or with the screens of its kind
// (still_screens.cpp: drawn once, then waiting for a key; run_screens.cpp:
// the frames of a game or a playback).
//
// The road of a session: the title until a key, the menu, then a game (its
// pause while Escape or the focus lost holds it), its store (a wait while
// another game stores) and the end screen, or a playback of a replay file,
// or a message saying why one cannot be played; then the title again. A
// race, a playback or a message begun from the Scores or the Board screen
// goes back to it, and a race or a message begun from the menu to the menu
// (Screens::From).
// discs FILE runs a playback or its message alone.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pictures/frame_buffer.h"
#include "pictures/frame_renderer.h"
#include "pictures/pictures.h"
#include "screens/menus.h"
#include "files/fetched_run.h"
#include "files/replay_store.h"
#include "files/score_table.h"
#include "rules/race.h"
#include "screens/screen_loop.h"

class Engine;
class ReplayChecks;
struct Screens;

// A screen drawn once that then stands still until the player does
// something.
class StillScreen : public ScreenState {
public:
    BITMAP* draw() override;
    FrameDue next_frame() const override { return ON_INPUT; }

protected:
    explicit StillScreen(Screens& screens) : screens_(screens) {}
    // Composes the picture into the screens' buffer; the next frame shows it.
    void compose_picture();
    virtual void compose(BITMAP* target) = 0;
    // The first key pressed among the events, or null.
    static const InputEvent* first_key(const std::vector<InputEvent>& events);

    Screens& screens_;

private:
    bool shown_ = false;
};

// The title picture with its music until any key, then the menu.
class TitleScreen : public StillScreen {
public:
    explicit TitleScreen(Screens& screens) : StillScreen(screens) {}
    ScreenState* begin(Frame& frame);
    ScreenState* update(Frame& frame) override;
    void leave(Frame& frame) override;

private:
    void compose(BITMAP* target) override;

    Picture picture_{Asset::TITLE_PICTURE};
};

// The main menu: Play, the two replay files with their scores, Quit, then
// a race against the best replay, the score table and the board's runs. Its frames follow the
// menu's own pacing (Graphics), and it takes one key a frame, so that each
// key's effect shows in the frame after it. The mouse selects the entry it
// points at and a click chooses it; Escape goes back to the title.
class MenuScreen : public ScreenState {
public:
    // The entries, top to bottom.
    enum Entry { PLAY, LAST_REPLAY, BEST_REPLAY, QUIT, CHALLENGE_BEST, SCORES, BOARD, ENTRIES };

    explicit MenuScreen(Screens& screens) : screens_(screens) {}
    ScreenState* begin();
    // Back from what an entry began: the menu with that entry still chosen.
    ScreenState* back();
    ScreenState* update(Frame& frame) override;
    BITMAP* draw() override;
    FrameDue next_frame() const override;

private:
    void fill_replay_entry(int entry, const char* title, const std::string& file);
    ScreenState* chosen(Frame& frame);
    // What the mouse did: false when a click chose the entry under it.
    bool follow_mouse(const InputEvent& event);

    Screens& screens_;
    char entries_[ENTRIES][MENU_NAME_LENGTH] = {};
    int selection_ = 0;
    // An Enter still held from the screen before chooses nothing: the menu
    // shows once it is let go.
    bool awaiting_release_ = false;
    int frames_shown_ = 0;
    // The clock as this frame began, which the menu's pacing goes by.
    int now_ = 0;
    std::deque<GameKey> keys_;
    // Where the mouse was last seen over the menu; a first sighting selects
    // nothing, so that the pointer standing where the window put it does not
    // move the selection.
    bool pointer_seen_ = false;
    int pointer_x_ = 0;
    int pointer_y_ = 0;
};

// The frames of a run of the game loop in the window, one every FRAME_MS
// (the first at once), a live game's or a playback's.
class RunScreen : public ScreenState {
public:
    BITMAP* draw() override;
    FrameDue next_frame() const override;

protected:
    explicit RunScreen(Screens& screens) : screens_(screens) {}
    void start(Frame& frame);
    // Plays the frame, of a run not over, the pointer moved by move;
    // returns the screen of the next frame.
    ScreenState* play_frame(Frame& frame, PointerMove move);
    // What follows the run's last frame.
    virtual ScreenState* finished(Frame& frame) = 0;
    // Whether the run's last frame has been played.
    bool over() const { return over_; }

    Screens& screens_;

private:
    bool started_ = false;
    int frame_start_ = 0;
    bool drawn_ = false;
    bool over_ = false;
};

// A live game: the mouse steers; Escape or the window's focus lost pauses
// it. Its last frame leads to the end screen. A race first waits for the
// player: its start stands still, the crowd and the ghost where they start,
// until the mouse moves, a button or a key other than Escape (which goes
// back) is pressed; its first frame is the first after that.
class GameScreen : public RunScreen {
public:
    explicit GameScreen(Screens& screens) : RunScreen(screens) {}
    ScreenState* begin(Frame& frame);
    // A race against the game recorded in a replay's bytes (rules/race.h),
    // named for the player by name: one that cannot be played is refused
    // with the message a playback of it would give. Its ghost is drawn over
    // every frame until the recorded game ended, then a marker says when.
    ScreenState* begin_race(Frame& frame, const std::string& name, const std::vector<unsigned char>& bytes);
    ScreenState* begin_race_file(Frame& frame, const std::string& file);
    BITMAP* draw() override;
    FrameDue next_frame() const override;
    ScreenState* update(Frame& frame) override;
    // Paused, over or left: the pointer goes back to the desktop.
    void leave(Frame& frame) override;

private:
    ScreenState* finished(Frame& frame) override;
    ScreenState* wait_for_player(Frame& frame);
    void draw_ghost(BITMAP* frame) const;

    // The race's start stands waiting for the player.
    bool waiting_ = false;
    bool start_shown_ = false;
    // Where the mouse was last seen while waiting; a first sighting starts
    // nothing, so that a pointer standing where it was does not start the race.
    bool pointer_seen_ = false;
    int pointer_x_ = 0;
    int pointer_y_ = 0;
};

// A paused game: its last frame under the pause message; any key goes on,
// Escape leaves the game, which is not stored. No frame is counted
// meanwhile and the mouse is free.
class PauseScreen : public StillScreen {
public:
    explicit PauseScreen(Screens& screens) : StillScreen(screens) {}
    ScreenState* begin();
    ScreenState* update(Frame& frame) override;

private:
    void compose(BITMAP* target) override;
};

// discs FILE's end: the playback's last frame, with its score, stays until
// a key or HOLD_MS.
class LastFrameScreen : public ScreenState {
public:
    explicit LastFrameScreen(Screens& screens) : screens_(screens) {}
    ScreenState* begin(Frame& frame);
    ScreenState* update(Frame& frame) override;
    BITMAP* draw() override { return nullptr; }
    FrameDue next_frame() const override { return {until_, true}; }

private:
    Screens& screens_;
    int until_ = 0;
};

// A playback in the window; Escape ends it.
class PlaybackScreen : public RunScreen {
public:
    explicit PlaybackScreen(Screens& screens) : RunScreen(screens) {}
    // A replay file, checked first: one that cannot be played is not
    // played, and a message says why.
    ScreenState* begin_file(Frame& frame, const std::string& file);
    // A replay's bytes, fetched from a board and checked whole and
    // plausible (files/fetched_run.h), named for the player by name.
    ScreenState* begin_bytes(Frame& frame, const std::string& name, const std::vector<unsigned char>& bytes);
    // The recording as it is: after a game, the game just played.
    ScreenState* begin_recording(Frame& frame);
    ScreenState* update(Frame& frame) override;

private:
    ScreenState* finished(Frame& frame) override;
};

// After a game, while another game holds the store's lock: the game's last
// frame under a message, a try for the lock every frame, and then the end
// screen, stored or, after STORE_WAIT_MS, not. Quitting meanwhile leaves
// the game unstored; keys answer nothing.
class StoringScreen : public ScreenState {
public:
    explicit StoringScreen(Screens& screens) : screens_(screens) {}
    // Stores the game at once when it can: then the end screen.
    ScreenState* begin(Frame& frame, int score);
    ScreenState* update(Frame& frame) override;
    BITMAP* draw() override;
    FrameDue next_frame() const override;

private:
    ScreenState* stored(Frame& frame);

    Screens& screens_;
    int score_ = 0;
    std::unique_ptr<PendingStore> pending_;
    int next_try_ms_ = 0;
    bool shown_ = false;
};

// What the end screen says, row by row: each row in as many lines as it
// needs (stack_rows in pictures/text.h), the last at the foot of the
// picture. A new row is a member here and its place in rows().
struct EndScreenText {
    int score = 0;
    // Who of the player and the ghost lasted longer; empty after a game
    // that was no race.
    std::string race;
    // What the store had to say.
    std::vector<std::string> notice;
    // The board's offer, the name being typed or the board's answer; none
    // without a board.
    std::vector<std::string> board;
    // The best score, or why the game was not stored.
    std::string stored;

    std::vector<std::string> rows() const;
};

// Who of the player and the ghost lasted longer, and by how much: in
// frames and in seconds.
std::string race_line(int score, int ghost_frames);

// After a game, once its store is over: the final score, whether it was
// stored, the best score ("New best!" when the game became the best), and
// asks: Y the title, R a playback of the game just played, N quit. After a
// race, it says who lasted longer. With a board set, U sends the game to
// it, in the background, under the player's name on the board (typed on
// the first U, the login name offered, and remembered once a board takes
// it), and the screen then says the rank, or why the board did not take it
// (a name refused is typed again; U tries again after anything else).
class EndScreen : public StillScreen {
public:
    explicit EndScreen(Screens& screens);
    ~EndScreen() override;
    ScreenState* begin(Frame& frame, int score, const StoreResult& stored);
    ScreenState* update(Frame& frame) override;
    FrameDue next_frame() const override;
    bool takes_text() const override { return naming_; }

private:
    void compose(BITMAP* target) override;
    std::vector<std::string> board_rows() const;
    void send_to_board(const Frame& frame);
    void send_under(const Frame& frame, const std::string& name);
    void type_name(const Frame& frame, const InputEvent& event);
    void take_answer();

    Picture picture_{Asset::END_PICTURE};
    EndScreenText text_;
    std::unique_ptr<BoardTransfer> submission_;
    // The name this game was last sent under, tried again at U; empty
    // when none was, or the board refused it.
    std::string sent_name_;
    // The board took the game: U sends it no more.
    bool taken_ = false;
    // The name to send under is being typed.
    bool naming_ = false;
    std::string typed_;
    // Why the last try sent nothing, or was not taken; empty for none.
    std::string said_;
    // When the screen looks next whether the board has answered.
    int board_look_ = 0;
};

// The score table: the ten best games with their dates and lengths. Up,
// Down or the mouse choose a row, Enter watches it, C races it, Delete
// removes it once Y confirms; Escape goes back to the menu.
class ScoresScreen : public StillScreen {
public:
    explicit ScoresScreen(Screens& screens) : StillScreen(screens) {}
    ScreenState* begin(Frame& frame);
    // Back from a game watched or raced from here: the table as it is now,
    // the same game still chosen.
    ScreenState* back(Frame& frame);
    ScreenState* update(Frame& frame) override;

private:
    void compose(BITMAP* target) override;
    ScreenState* take(Frame& frame, const InputEvent& event);
    ScreenState* confirm(const InputEvent& event);

    std::vector<ScoreRow> rows_;
    int selection_ = 0;
    bool confirming_ = false;
    std::string said_;
};

// The board's top runs (rank, name, score, time), fetched in the
// background while the screen says so and answers keys. Up and Down choose
// a run, Enter watches it and C races it, each once its replay has been
// fetched and found whole and plausible (a race's is kept as challenge.rep
// only then); R fetches the list again; Escape goes back to the menu, and a
// fetch under way is given up. Without a board it says how to set one.
class BoardScreen : public StillScreen {
public:
    explicit BoardScreen(Screens& screens);
    ~BoardScreen() override;
    // The list fetched afresh.
    ScreenState* begin(Frame& frame);
    // Back from a run watched or raced from here: the list as it was, the
    // same run still chosen.
    ScreenState* back(Frame& frame);
    ScreenState* update(Frame& frame) override;
    FrameDue next_frame() const override;

private:
    void compose(BITMAP* target) override;
    void fetch_list(const Frame& frame);
    void list_fetched();
    ScreenState* take(Frame& frame, const InputEvent& event);
    void fetch_run(const Frame& frame, FetchedUse use);
    ScreenState* run_fetched(Frame& frame);
    ScreenState* play_fetched(Frame& frame, const std::string& url, const std::vector<unsigned char>& replay);

    std::unique_ptr<BoardTransfer> list_;
    std::vector<ListedRun> runs_;
    int selection_ = 0;
    // What the screen says besides the list: a fetch under way, or why one
    // failed.
    std::string said_;
    std::unique_ptr<BoardTransfer> run_;
    // The run being fetched, as the screen names it.
    std::string fetching_;
    FetchedUse use_ = FetchedUse::WATCHED;
    // When the screen looks next whether a fetch has been answered.
    int fetch_look_ = 0;
};

// Lines of text until a key is pressed, then what follows a playback
// (Screens::after_replay()), or back where the player was (Screens::back()).
class MessageScreen : public StillScreen {
public:
    explicit MessageScreen(Screens& screens) : StillScreen(screens) {}
    enum class Then { AFTER_REPLAY, BACK };
    ScreenState* begin(Frame& frame, const std::vector<std::string>& lines, Then then = Then::AFTER_REPLAY);
    ScreenState* update(Frame& frame) override;

private:
    void compose(BITMAP* target) override;

    std::vector<std::string> lines_;
    Then then_ = Then::AFTER_REPLAY;
};

// What stands behind the screens, and the screens of one run.
struct Screens {
    // A session goes back to the title after a playback or a message;
    // discs FILE ends there.
    enum class Session { TITLE_LOOP, ONE_FILE };

    // Where a game, a playback or a message was begun from, which it goes
    // back to: the title (the design's loop, and --challenge), the menu,
    // the Scores screen or the Board screen.
    enum class From { TITLE, MAIN_MENU, SCORES, BOARD };

    // A session of one file has no menu.
    Screens(Engine& engine_, ReplayStore& replays_, Menus* menus_, ReplayChecks& checks_, Session session_)
        : engine(engine_), replays(replays_), menus(menus_), checks(checks_), session(session_)
    {
    }
    Screens(const Screens&) = delete;
    Screens& operator=(const Screens&) = delete;

    // What follows a playback: the Scores or the Board screen it was begun
    // from, else the title.
    ScreenState* after_replay(Frame& frame);
    // What follows a game left from its pause or its wait: where it was
    // begun from.
    ScreenState* back(Frame& frame);
    // What Y on the end screen goes back to: the Scores or the Board screen
    // a race was begun from, else the title.
    ScreenState* after_game(Frame& frame);

    // The game's state and rules, which the game and playback screens run.
    Engine& engine;
    // The pictures of a frame of play, and the one buffer every screen but
    // the menu is composed in.
    FrameRenderer renderer;
    FrameBuffer buf;
    // Where the games are stored: the player's data folder.
    ReplayStore& replays;
    Menus* menus;
    ReplayChecks& checks;
    const Session session;
    // The scoreboard the end screen sends games to; empty for none.
    std::string board;
    // The name the player sends under, as the settings remember it; empty
    // until a board has taken one. remember_board_name (when set) keeps a
    // new one for later runs.
    std::string board_name;
    std::function<void(const std::string&)> remember_board_name;
    From from = From::TITLE;

    TitleScreen title{*this};
    MenuScreen menu{*this};
    GameScreen game{*this};
    PauseScreen pause{*this};
    PlaybackScreen playback{*this};
    StoringScreen storing{*this};
    EndScreen end{*this};
    MessageScreen message{*this};
    ScoresScreen scores{*this};
    BoardScreen board_runs{*this};
    LastFrameScreen last_frame{*this};
    // The race a live game runs, when it runs one.
    Race race;
};

#endif
