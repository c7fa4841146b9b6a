#include "screens/screen_loop.h"

#include <algorithm>
#include <allegro.h>
#include <cstring>

#include "pictures/frame_buffer.h"
#include "pictures/screen.h"
#include "platform/board_client.h"
#include "platform/input.h"
#include "platform/pixels.h"
#include "platform/retrace.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "system/clock.h"
#include "system/login_name.h"

namespace {

// The sound notice: a line of the library's font on a dark band in the top
// right corner, clear of the score at the top's centre.
constexpr int NOTICE_MARGIN = 4;
constexpr int NOTICE_BAND_COLOUR = 0;
constexpr int NOTICE_TEXT_RGB = 255;

bool asks_to_quit(const std::vector<InputEvent>& events)
{
    return std::any_of(events.begin(), events.end(),
                       [](const InputEvent& event) { return event.kind == InputEvent::Kind::QUIT; });
}

// The sound keys work on every screen, and no screen sees them: M mutes
// and unmutes, - and + (the keypad's too) step the volume.
void follow_sound_keys(std::vector<InputEvent>& events)
{
    auto sound_key = [](const InputEvent& event) {
        if (event.is_key(GameKey::M))
            toggle_mute();
        else if (event.is_key(GameKey::MINUS) || event.is_key(GameKey::PAD_MINUS))
            step_volume(-1);
        else if (event.is_key(GameKey::EQUALS) || event.is_key(GameKey::PAD_PLUS))
            step_volume(1);
        else
            return false;
        return true;
    };
    events.erase(std::remove_if(events.begin(), events.end(), sound_key), events.end());
}

void draw_sound_notice(BITMAP* frame, const char* notice)
{
    const int width = GLYPH_WIDTH * static_cast<int>(std::strlen(notice));
    const int left = SCREEN_WIDTH - width - 2 * NOTICE_MARGIN;
    rectfill(frame, left - NOTICE_MARGIN, 0, SCREEN_WIDTH - 1, GLYPH_HEIGHT + 2 * NOTICE_MARGIN,
             NOTICE_BAND_COLOUR);
    textout_ex(frame, font, notice, left, NOTICE_MARGIN + 1, makecol(NOTICE_TEXT_RGB, NOTICE_TEXT_RGB, NOTICE_TEXT_RGB),
               TRANSPARENT_BACKGROUND);
}

// What the loop keeps from frame to frame: the music playing, the last
// picture a screen drew, and what the window shows of it.
class Loop {
public:
    Loop() { start_pointer(); }
    ~Loop() { stop_music(); }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The events are taken after the wait, as late as the frame allows, so
    // that the frame answers what the player did up to its start; the
    // sound keys are the screen's own while it takes typed text.
    static Frame take_frame(bool takes_text)
    {
        std::vector<InputEvent> events = take_input_events();
        if (!takes_text)
            follow_sound_keys(events);
        follow_window_requests();
        return Frame(std::move(events), clock_ms());
    }

    void carry_out(const Frame& frame)
    {
        for (const Frame::Wish& wish : frame.wishes())
            carry_out(wish);
    }

    // The screen's new picture, or nullptr for none; shown when there is
    // one, and when the sound notice came, changed or went. Without a
    // notice the picture goes to the window as it is, and the window's copy
    // of it stands for the picture drawn until a notice needs it.
    void show(BITMAP* picture)
    {
        const char* notice = sound_notice();
        if (!picture && notice_shown_ == notice)
            return;
        notice_shown_ = notice;
        if (picture && !notice[0]) {
            present(picture);
            drawn_held_ = false;
            return;
        }
        if (picture)
            blit(picture, drawn_.get(), 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
        else if (!drawn_held_)
            copy_last_frame(drawn_.get());
        drawn_held_ = true;
        BITMAP* shown = drawn_.get();
        if (notice[0]) {
            blit(drawn_.get(), noticed_.get(), 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
            draw_sound_notice(noticed_.get(), notice);
            shown = noticed_.get();
        }
        present(shown);
    }

    // A screen that stands still wakes when the sound notice goes, so that
    // it goes from the screen too.
    static void wait_for(const FrameDue& due)
    {
        const int notice_end = sound_notice_end();
        if (due.on_input && notice_end != NO_DEADLINE && (due.deadline == NO_DEADLINE || notice_end < due.deadline))
            wait_for_input(notice_end);
        else if (due.on_input)
            wait_for_input(due.deadline);
        else if (due.deadline != NO_DEADLINE)
            wait_for_frame(due.deadline);
    }

private:
    static void present(BITMAP* frame)
    {
        wait_for_retrace();
        present_frame(frame);
    }

    void carry_out(const Frame::Wish& wish)
    {
        switch (wish.kind) {
        case Frame::Wish::Kind::DROP_WAITING_INPUT:
            drop_waiting_input();
            break;
        case Frame::Wish::Kind::RECENTRE_POINTER:
            recentre_pointer();
            break;
        case Frame::Wish::Kind::FREE_POINTER:
            free_pointer();
            break;
        case Frame::Wish::Kind::PLAY_MUSIC:
            stop_music();
            music_ = FSOUND_Stream_Open(wish.music.c_str());
            FSOUND_Stream_Play(music_);
            FSOUND_SetVolume(wish.volume);
            break;
        case Frame::Wish::Kind::STOP_MUSIC:
            stop_music();
            break;
        }
    }

    void stop_music()
    {
        if (music_)
            FSOUND_Stream_Stop(music_);
        music_ = nullptr;
    }

    FSOUND_STREAM* music_ = nullptr;
    FrameBuffer drawn_;
    // Whether drawn_ holds the last picture drawn; when not, the window's
    // last frame does.
    bool drawn_held_ = true;
    FrameBuffer noticed_;
    std::string notice_shown_;
};

} // namespace

PointerMove Frame::pointer_move()
{
    return read_pointer_move();
}

std::int64_t Frame::date() const
{
    return calendar_seconds();
}

bool Frame::key_held(GameKey which) const
{
    return ::key_held(which);
}

std::unique_ptr<BoardTransfer> Frame::send_to_board(const std::string& board_url, const std::string& name,
                                                    std::vector<unsigned char> replay, const PlayerKey& signing) const
{
    return start_sending_run(board_url, name, std::move(replay), signing);
}

std::unique_ptr<BoardTransfer> Frame::fetch_from_board(const std::string& url) const
{
    return start_fetching(url);
}

std::string Frame::player_name() const
{
    return cut_name(login_name());
}

// A screen handed over takes its first frame at once, with what came
// meanwhile; what it and the screen it follows asked of the devices is
// done first.
void run_screens(const FirstScreen& first)
{
    Loop loop;
    Frame start = Loop::take_frame(false);
    if (asks_to_quit(start.events()))
        return;
    ScreenState* current = first(start);
    loop.carry_out(start);
    while (current) {
        Frame frame = Loop::take_frame(current->takes_text());
        if (asks_to_quit(frame.events())) {
            current->leave(frame);
            loop.carry_out(frame);
            return;
        }
        ScreenState* next = current->update(frame);
        if (next != current)
            current->leave(frame);
        loop.carry_out(frame);
        if (next != current) {
            current = next;
            continue;
        }
        loop.show(current->draw());
        Loop::wait_for(current->next_frame());
    }
}
