#include <allegro.h>
#include <cstdio>

#include "Engine.h"
#include "ReplayChecks.h"
#include "Text.h"
#include "screens/screens.h"

namespace {

constexpr const char* NOT_STORED = "Not stored: ";
constexpr const char* NEW_BEST = "New best!";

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

// Keys pressed before it shows answer nothing.
ScreenState* EndScreen::begin(int score, const StoreResult& stored)
{
    drop_waiting_input();
    score_ = score;
    not_stored_ = stored.stored() ? "" : NOT_STORED + stored.failure;
    const int best = screens_.checks.check(screens_.engine.replays.best_replay()).trusted_score();
    best_ = stored.became_best ? NEW_BEST : "Best: " + std::to_string(best);
    race_ = screens_.race.on() ? race_line(score, screens_.race.ghost_frames) : "";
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
    std::vector<std::string> notice = screens_.engine.replays.take_notice();
    if (!race_.empty())
        notice.insert(notice.begin(), race_);
    draw_notice(target, notice, END_FOOTER_TOP);
}

// The first of R, N and Y pressed answers; other keys are passed over.
ScreenState* EndScreen::update(const std::vector<InputEvent>& events)
{
    for (const InputEvent& event : events) {
        if (event.is_key(GameKey::R))
            return screens_.playback.begin_recording();
        if (event.is_key(GameKey::N))
            return nullptr;
        if (event.is_key(GameKey::Y))
            return screens_.title.begin();
    }
    return this;
}
