// How long the game's own work takes, headless: one frame at 1, 50 and 100
// discs, and a whole 19,900-frame playback as the replay checker runs it.

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <jpgalleg.h>

#include "Circle.h"
#include "Engine.h"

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

// A playback in which discs fly and bounce but never reach the pointer,
// which stays outside the field.
void prepare_endless_playback(Engine& e)
{
    e.REPLAY = true;
    std::srand(1);
    for (int r = 0; r < MAX_CIRCLES; ++r) {
        int row[CIRCLE_VALS_COUNT] = {r == 0 ? AI_CHASER : AI_STRAIGHT, std::rand() % 50 + 10, std::rand() % 50 + 10,
                                      std::rand() % 30 + 20, std::rand() % 20 - 10, std::rand() % 20 - 10};
        std::copy(row, row + CIRCLE_VALS_COUNT, e.replay_circles[r]);
    }
    e.replay_circles[0][AI_TYPE] = AI_STRAIGHT;
    for (auto& entry : e.replay_player) {
        entry[0] = -1000;
        entry[1] = -1000;
    }
    e.init_game();
}

void BM_GameFrame(benchmark::State& state)
{
    Engine& e = engine();
    prepare_endless_playback(e);
    int discs = static_cast<int>(state.range(0));
    for (int slot = 1; slot < discs; ++slot) {
        const int* row = e.replay_circles[slot];
        e.theCircles[slot] = new Circle(row[AI_TYPE], row[CIR_X], row[CIR_Y], row[CIR_SIZE], row[CIR_X_VEL],
                                        row[CIR_Y_VEL]);
    }
    e.NUM_CIRCLES = discs;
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
