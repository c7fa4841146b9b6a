#ifndef DISCS_SCREENS_SCREEN_LOOP_H
#define DISCS_SCREENS_SCREEN_LOOP_H

// Every screen of the game (the title, the menu, a game, its pause, a
// playback, the end screen, a message, the score table, the board's runs) is
// a state of one loop, run_screens().
// A frame of the loop reads the clock, takes what the player did since the
// last frame and hands both to the screen shown now as a Frame, whose update
// says which screen the next frame shows; it then shows the picture the
// screen drew, with the sound notice over it while there is one, and sleeps
// until the screen's next frame is due. The loop alone reads the clock and
// the devices, waits and presents: this file is the screens' one way to
// the platform. A screen only decides, from its Frame, what comes next and
// what the player sees, and asks the Frame for what it wants of the devices
// (waiting input dropped, the pointer, music), which the loop carries out
// once the screen has answered.
//
// A screen is handed over ready: the screen that leads to another calls
// that one's own begin...() (which takes the frame and what it needs: a
// score, the lines of a message) and returns it from its update. The loop
// tells a screen when it turns away from it (leave()), and ends when an
// update returns no screen or the program is asked to quit.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/player_key.h"
#include "rules/board_answer.h"
#include "rules/pointer_move.h"
#include "system/clock.h"
#include "system/input_event.h"

struct BITMAP;

// One frame as the loop hands it to a screen: what the screen may read of
// the player and the time, and what it asks of the devices in return.
class Frame {
public:
    // What a screen asks of the devices; the loop carries the wishes out in
    // the order asked, once the screen's update (and leave) has returned.
    struct Wish {
        enum class Kind {
            // Every key press, mouse button and focus loss not yet taken
            // goes, so that a screen starts with what comes after it.
            DROP_WAITING_INPUT,
            // The mouse movement made so far is not the game's: the next
            // pointer_move() counts only what follows.
            RECENTRE_POINTER,
            // The pointer goes back to the desktop: a game paused or over.
            FREE_POINTER,
            // The music file starts, looping, at the volume (0..255), in
            // place of any music playing.
            PLAY_MUSIC,
            STOP_MUSIC,
        };
        Kind kind;
        std::string music;
        int volume;
    };

    Frame(std::vector<InputEvent> events, int now) : events_(std::move(events)), now_(now) {}

    // What the player did since the last frame, in the order it came.
    const std::vector<InputEvent>& events() const { return events_; }
    // The clock (system/clock.h) as the frame began.
    int now() const { return now_; }
    // The calendar's time, for dating what is stored: seconds since 1970,
    // UTC.
    std::int64_t date() const;
    // The mouse movement since the last read, in game pixels, read when
    // asked, so that a game asks just before its tick. The first read holds
    // the pointer for the game until FREE_POINTER.
    PointerMove pointer_move();
    // Whether the key is held down now.
    bool key_held(GameKey which) const;
    // The board's transfers, each in the background so that no frame waits
    // for the network (what they bring the screens read with
    // rules/board_answer.h): a run's replay file sent to the board at
    // board_url under name, signed with the player's key, which is usable;
    // a request for a board's page of runs or a run's replay.
    std::unique_ptr<BoardTransfer> send_to_board(const std::string& board_url, const std::string& name,
                                                 std::vector<unsigned char> replay, const PlayerKey& signing) const;
    std::unique_ptr<BoardTransfer> fetch_from_board(const std::string& url) const;
    // The player's login name, cut to what a board takes: the name the end
    // screen offers to send runs under.
    std::string player_name() const;

    void drop_waiting_input() { wishes_.push_back({Wish::Kind::DROP_WAITING_INPUT, "", 0}); }
    void recentre_pointer() { wishes_.push_back({Wish::Kind::RECENTRE_POINTER, "", 0}); }
    void free_pointer() { wishes_.push_back({Wish::Kind::FREE_POINTER, "", 0}); }
    void play_music(const std::string& file, int volume) { wishes_.push_back({Wish::Kind::PLAY_MUSIC, file, volume}); }
    void stop_music() { wishes_.push_back({Wish::Kind::STOP_MUSIC, "", 0}); }

    const std::vector<Wish>& wishes() const { return wishes_; }

private:
    std::vector<InputEvent> events_;
    int now_;
    std::vector<Wish> wishes_;
};

// When a screen's next frame is due.
struct FrameDue {
    // On the clock (system/clock.h), or NO_DEADLINE.
    int deadline;
    // Whether input coming sooner brings the frame forward: a screen that
    // stands still until the player does something.
    bool on_input;
};

// The next frame at once (a deadline long passed).
constexpr FrameDue AT_ONCE{0, false};
// A screen that stands still: the next frame when the player does something.
constexpr FrameDue ON_INPUT{NO_DEADLINE, true};

class ScreenState {
public:
    virtual ~ScreenState() = default;
    // One frame. Returns the screen of the next frame: this one, another
    // one begun, or none to end the loop.
    virtual ScreenState* update(Frame& frame) = 0;
    // The screen as the player is to see it after the update, or nullptr
    // when what the window shows already is it.
    virtual BITMAP* draw() = 0;
    // When the next frame is due, asked after the frame is shown.
    virtual FrameDue next_frame() const = 0;
    // The loop turns away from this screen, in the frame given: to another,
    // or to end.
    virtual void leave(Frame&) {}
    // Whether the screen takes typed text now: the keys that work on every
    // screen (the sound's) are then its own, typed as any other.
    virtual bool takes_text() const { return false; }
};

// Begins the first screen, in the loop's first frame.
using FirstScreen = std::function<ScreenState*(Frame& frame)>;

// Runs the screens from the one first begins until one ends the loop or the
// program is asked to quit.
void run_screens(const FirstScreen& first);

#endif
