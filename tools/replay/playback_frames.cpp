#include "playback_frames.h"

#include <mutex>

#include "screens/engine.h"

namespace {

std::mutex drawing;

// Unpaced frames, drawn only from the first frame wanted: the frames before
// it need only their ticks.
class FramesFrom : public FramePacing {
public:
    explicit FramesFrom(int first) : first_(first) {}
    PointerMove next_move(const Engine&) override { return {}; }
    void show(Engine& engine) override
    {
        if (frame_of(engine) < first_)
            return;
        std::lock_guard<std::mutex> lock(drawing);
        engine.draw_frame(engine.buf);
    }

    // The frame the engine has just played: the one that shows its score.
    static int frame_of(const Engine& engine) { return engine.score - 1; }

private:
    int first_;
};

} // namespace

PlaybackFrames::PlaybackFrames(const Recording& recording) : engine_(std::make_unique<Engine>())
{
    engine_->recording = recording;
}

PlaybackFrames::~PlaybackFrames() = default;

void PlaybackFrames::play(int first, int last, const FrameTaker& take)
{
    FramesFrom pacing(first);
    engine_->play_back(pacing, [&](const Engine& played) {
        int frame = FramesFrom::frame_of(played);
        if (frame < first)
            return true;
        return take(played.buf) && frame < last;
    });
}
