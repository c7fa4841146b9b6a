// How long the game's own work takes, headless: one frame at 1, 50 and 100
// discs, and a whole 19,900-frame playback as the replay checker runs it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "endless_playback.h"
#include "pictures/frame_buffer.h"
#include "pictures/frame_renderer.h"
#include "platform/window.h"
#include "rules/engine.h"

namespace {

// The pictures the game draws its frames with, the library started for them.
const FrameRenderer& renderer()
{
    static const std::unique_ptr<FrameRenderer> pictures = [] {
        start_headless();
        return std::make_unique<FrameRenderer>();
    }();
    return *pictures;
}

// A frame's tick and drawing with the discs in play, the game taken back
// (off the clock) to where they were before the next disc would join.
void BM_GameFrame(benchmark::State& state)
{
    const FrameRenderer& pictures = renderer();
    const FrameBuffer buf;
    auto start = std::make_unique<Engine>();
    prepare_endless_playback(*start);
    play_to_discs(*start, static_cast<int>(state.range(0)));
    const int frames_alike = std::min(LEVEL_FRAMES - 1, RECORDED_FRAMES - start->getScore());
    auto e = std::make_unique<Engine>(*start);
    int played = 0;
    for (auto _ : state) {
        if (played == frames_alike) {
            state.PauseTiming();
            *e = *start;
            played = 0;
            state.ResumeTiming();
        }
        e->tick({});
        pictures.draw_frame(*e, buf.get());
        ++played;
    }
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Arg 1: as the replay checker runs it, ticks only; arg 0: every frame
// drawn too.
void BM_WholePlayback(benchmark::State& state)
{
    const bool drawn = state.range(0) == 0;
    const FrameRenderer& pictures = renderer();
    const FrameBuffer buf;
    auto e = std::make_unique<Engine>();
    const std::unique_ptr<Recording> recording = endless_recording();
    for (auto _ : state) {
        e->load_recording(*recording);
        e->play_back();
        benchmark::DoNotOptimize(play_through(*e, [&](const Engine& played) {
            if (drawn)
                pictures.draw_frame(played, buf.get());
            return true;
        }));
    }
}
BENCHMARK(BM_WholePlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
