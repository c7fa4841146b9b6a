#include <allegro.h>
#include <cstdio>

#include "screens/engine.h"
#include "files/replay_checks.h"
#include "pictures/text.h"
#include "system/clock.h"
#include "screens/screens.h"

namespace {

constexpr const char* NOT_STORED = "Not stored: ";
constexpr const char* NEW_BEST = "New best!";
// How often the screen looks whether the board has answered.
constexpr int BOARD_LOOK_MS = 100;
// What fits on a line of the screen.
constexpr std::size_t LINE_CHARACTERS = SCREEN_WIDTH / 8;

// Who of the player and the ghost lasted longer, and by how many frames.
std::string race_line(int score, int ghost_frames)
{
    const int ahead = score - ghost_frames;
    if (ahead > 0)
        return "You outlasted the ghost by " + std::to_string(ahead) + " frames";
    if (ahead < 0)
        return "The ghost outlasted you by " + std::to_string(-ahead) + " frames";
    return "You and the ghost lasted just as long";
}

} // namespace

EndScreen::EndScreen(Screens& screens) : StillScreen(screens) {}

EndScreen::~EndScreen() = default;

// Keys pressed before it shows answer nothing.
ScreenState* EndScreen::begin(int score, const StoreResult& stored)
{
    drop_waiting_input();
    score_ = score;
    not_stored_ = stored.stored() ? "" : NOT_STORED + stored.failure;
    const int best = screens_.checks.check(screens_.engine.replays.best_replay()).trusted_score();
    best_ = stored.became_best ? NEW_BEST : "Best: " + std::to_string(best);
    notice_ = screens_.engine.replays.take_notice();
    if (screens_.race.on())
        notice_.insert(notice_.begin(), race_line(score, screens_.race.ghost_frames));
    submission_.reset();
    answer_shown_ = false;
    compose_picture();
    return this;
}

void EndScreen::compose(BITMAP* target)
{
    char scoreLine[64];
    std::snprintf(scoreLine, sizeof(scoreLine), "Final Score: %d", score_);
    blit(screens_.engine.entro_bmp, target, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    draw_text_line(target, END_PROMPT, END_PROMPT_Y);
    draw_text_line(target, scoreLine, END_SCORE_Y);
    draw_text_line(target, not_stored_.empty() ? best_.c_str() : not_stored_.c_str(), END_STORE_Y);
    if (!screens_.board.empty()) {
        std::string board_line = submission_ ? submission_->outcome() : END_BOARD_OFFER;
        if (board_line.size() > LINE_CHARACTERS)
            board_line.resize(LINE_CHARACTERS);
        draw_text_line(target, board_line.c_str(), END_BOARD_Y);
    }
    draw_notice(target, notice_, END_FOOTER_TOP);
}

void EndScreen::send_to_board()
{
    if (screens_.board.empty() || submission_)
        return;
    submission_ = std::make_unique<BoardSubmission>(screens_.board, board_player_name(),
                                                    encode_replay(score_, screens_.engine.recording));
    compose_picture();
}

// The first of R, N and Y pressed answers; U sends the game to the board
// once; other keys are passed over.
ScreenState* EndScreen::update(const std::vector<InputEvent>& events)
{
    if (submission_ && submission_->answered() && !answer_shown_) {
        answer_shown_ = true;
        compose_picture();
    }
    for (const InputEvent& event : events) {
        if (event.is_key(GameKey::U))
            send_to_board();
        if (event.is_key(GameKey::R))
            return screens_.playback.begin_recording();
        if (event.is_key(GameKey::N))
            return nullptr;
        if (event.is_key(GameKey::Y))
            return screens_.title.begin();
    }
    return this;
}

// While the board has not answered, the screen looks again now and then.
FrameDue EndScreen::next_frame() const
{
    if (submission_ && !answer_shown_)
        return FrameDue{clock_ms() + BOARD_LOOK_MS, true};
    return StillScreen::next_frame();
}
