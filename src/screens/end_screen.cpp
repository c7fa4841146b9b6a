#include <allegro.h>
#include <cstdio>

#include "Engine.h"
#include "Text.h"
#include "screens/screens.h"

namespace {

constexpr const char* NOT_STORED = "Not stored: ";

} // namespace

// Keys pressed before it shows answer nothing.
ScreenState* EndScreen::begin(int score, const StoreResult& stored)
{
    drop_waiting_input();
    score_ = score;
    not_stored_ = stored.stored() ? "" : NOT_STORED + stored.failure;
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
    if (!not_stored_.empty())
        draw_text_line(target, not_stored_.c_str(), END_STORE_Y);
    draw_notice(target, screens_.engine.replays.take_notice(), END_FOOTER_TOP);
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
