// The wait for another game's store, after a game.

#include <string>

#include "rules/engine.h"
#include "pictures/text.h"
#include "screens/screens.h"

namespace {

constexpr const char* WAITING = "Waiting for another game to finish storing\u2026";
// The library's font has no ellipsis; what it draws in its place.
constexpr const char* ELLIPSIS = "\u2026";
constexpr const char* DRAWN_ELLIPSIS = "...";
constexpr int WAITING_BOTTOM = SCREEN_HEIGHT / 2;

std::string in_library_font(std::string text)
{
    for (std::size_t at = text.find(ELLIPSIS); at != std::string::npos; at = text.find(ELLIPSIS, at))
        text.replace(at, std::char_traits<char>::length(ELLIPSIS), DRAWN_ELLIPSIS);
    return text;
}

} // namespace

// The recording is the store's copy from here on: the engine's stays the
// game's, for R on the end screen.
ScreenState* StoringScreen::begin(Frame& frame, int score)
{
    score_ = score;
    pending_ = std::make_unique<PendingStore>(screens_.replays, score, screens_.engine.getRecording(), frame.now(),
                                              frame.date());
    if (pending_->step(frame.now()))
        return stored(frame);
    frame.drop_waiting_input();
    next_try_ms_ = frame.now() + FRAME_MS;
    shown_ = false;
    return this;
}

ScreenState* StoringScreen::update(Frame& frame)
{
    if (pending_->step(frame.now()))
        return stored(frame);
    next_try_ms_ = frame.now() + FRAME_MS;
    return this;
}

BITMAP* StoringScreen::draw()
{
    if (shown_)
        return nullptr;
    shown_ = true;
    BITMAP* frame = screens_.buf.get();
    screens_.renderer.draw_frame(screens_.engine, frame);
    draw_notice(frame, {in_library_font(WAITING)}, WAITING_BOTTOM);
    return frame;
}

FrameDue StoringScreen::next_frame() const
{
    return FrameDue{next_try_ms_, false};
}

ScreenState* StoringScreen::stored(Frame& frame)
{
    const StoreResult result = pending_->result();
    pending_.reset();
    return screens_.end.begin(frame, score_, result);
}
