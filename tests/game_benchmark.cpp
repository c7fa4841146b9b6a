// How long the game's own work takes, headless: one frame at 1, 50 and 100
// discs, and a whole 19,900-frame playback as the replay checker runs it.

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <jpgalleg.h>

#include "Engine.h"
#include "endless_playback.h"

namespace {

Engine& engine()
{
    static Engine* shared = [] {
        install_allegro(SYSTEM_NONE, &errno, atexit);
        set_color_depth(16);
        jpgalleg_init();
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
        e.game_frame(0, 0);
    }
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Arg 1: as the replay checker runs it, into a one-pixel buffer that every
// drawing call clips away; arg 0: drawing the whole field.
void BM_WholePlayback(benchmark::State& state)
{
    Engine& e = engine();
    BITMAP* field = e.buf;
    BITMAP* pixel = create_bitmap(1, 1);
    e.buf = state.range(0) ? pixel : field;
    for (auto _ : state) {
        prepare_endless_playback(e);
        benchmark::DoNotOptimize(e.run_unpaced());
    }
    e.buf = field;
    destroy_bitmap(pixel);
}
BENCHMARK(BM_WholePlayback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
