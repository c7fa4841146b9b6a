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

// "286 frames, 5.7 s"
std::string frames_and_seconds(int frames)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d frames, %.1f s", frames, frames / static_cast<double>(FRAMES_PER_SECOND));
    return text;
}

} // namespace

std::string race_line(int score, int ghost_frames)
{
    const int ahead = score - ghost_frames;
    if (ahead > 0)
        return "You outlasted the ghost by " + frames_and_seconds(ahead);
    if (ahead < 0)
        return "The ghost outlasted you by " + frames_and_seconds(-ahead);
    return "You and the ghost lasted just as long";
}

// The design's footer (the prompt, the score, the best) at the foot, what
// came since above it.
std::vector<std::string> EndScreenText::rows() const
{
    std::vector<std::string> rows;
    if (!race.empty())
        rows.push_back(race);
    rows.insert(rows.end(), notice.begin(), notice.end());
    if (!board.empty())
        rows.push_back(board);
    rows.push_back(END_PROMPT);
    rows.push_back("Final Score: " + std::to_string(score));
    rows.push_back(stored);
    return rows;
}

EndScreen::EndScreen(Screens& screens) : StillScreen(screens) {}

EndScreen::~EndScreen() = default;

// Keys pressed before it shows answer nothing.
ScreenState* EndScreen::begin(int score, const StoreResult& stored)
{
    drop_waiting_input();
    text_ = EndScreenText{};
    text_.score = score;
    const int best = screens_.checks.check(screens_.replays.best_replay()).trusted_score();
    text_.stored = !stored.stored()    ? NOT_STORED + stored.failure
                   : stored.became_best ? NEW_BEST
                                        : "Best: " + std::to_string(best);
    text_.notice = screens_.replays.take_notice();
    if (screens_.race.on())
        text_.race = race_line(score, screens_.race.ghost_frames);
    submission_.reset();
    answer_shown_ = false;
    compose_picture();
    return this;
}

void EndScreen::compose(BITMAP* target)
{
    blit(picture_.bitmap(), target, 0, 0, 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!screens_.board.empty())
        text_.board = submission_ ? submission_->outcome() : END_BOARD_OFFER;
    draw_notice(target, text_.rows(), END_ROWS_BOTTOM);
}

void EndScreen::send_to_board()
{
    if (screens_.board.empty() || submission_)
        return;
    submission_ = std::make_unique<BoardSubmission>(screens_.board, board_player_name(),
                                                    encode_replay(text_.score, screens_.engine.recording),
                                                    player_key(screens_.replays.folder()));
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
            return screens_.after_game();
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
