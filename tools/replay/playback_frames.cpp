/*
 * Plays a recording through the rules and hands the drawn frames of a range to a callback.
 */
#include "playback_frames.h"

#include <mutex>

#include "pictures/frame_buffer.h"
#include "pictures/frame_renderer.h"
#include "rules/engine.h"

namespace {

std::mutex drawing;

} // namespace

PlaybackFrames::PlaybackFrames(const Recording& recording, const FrameRenderer& renderer)
    : engine_(std::make_unique<Engine>()), renderer_(renderer), buf_(std::make_unique<FrameBuffer>())
{
    engine_->load_recording(recording);
}

PlaybackFrames::~PlaybackFrames() = default;

// The frame the engine has just played is the one that shows its score.
void PlaybackFrames::play(int first, int last, const FrameTaker& take)
{
    // The score is one past the last frame played: at score 100, a range from 100 goes on, one
    // from 99 starts over.
    if (!played_ || engine_->getScore() > first)
        engine_->play_back();
    played_ = true;
    play_through(*engine_, [&](const Engine& played) {
        const int frame = played.getScore() - 1;
        if (frame < first)
            return true;
        {
            // Held only while drawing, so other playbacks can draw while take uses this one's
            // buffer.
            std::lock_guard<std::mutex> lock(drawing);
            renderer_.draw_frame(played, buf_->get());
        }
        return take(buf_->get()) && frame < last;
    });
}
