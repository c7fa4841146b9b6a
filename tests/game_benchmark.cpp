// How long the game's own work takes, headless: one frame at 1, 50 and 100
// discs, and a whole 19,900-frame playback as the replay checker runs it.

#include <benchmark/benchmark.h>

#include "screens/engine.h"
#include "endless_playback.h"
#include "platform/window.h"

namespace {

Engine& engine()
{
    static Engine* shared = [] {
        start_headless();
        return new Engine;
    }();
    return *shared;
}

void BM_GameFrame(benchmark::State& state)
{
    Engine& e = engine();
    prepare_endless_playback(e);
    place_discs(e, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        e.score = 0;
        e.levelCounter = 0;
        e.tick({});
        e.draw_frame(e.buf);
    }
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Arg 1: as the replay checker runs it, ticks only; arg 0: every frame
// drawn too.
void BM_WholePlayback(benchmark::State& state)
{
    Engine& e = engine();
    UnpacedFrames frames(state.range(0) == 0);
    for (auto _ : state) {
        prepare_endless_playback(e);
        benchmark::DoNotOptimize(e.play_back(frames));
    }
}
BENCHMARK(BM_WholePlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
