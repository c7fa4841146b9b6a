// How long showing one finished frame takes in a real window: the rows
// that changed converted to the screen's depth, enlarged and copied to the
// X server; every row of the frame, or a disc's few as in a game. Needs an
// X display with room for the window:
//
//   build/present_benchmark --scale 3     (a 3x window needs a screen of
//                                          at least 1936x1480)

#include <allegro.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

#include "game/options.h"
#include "pictures/screen.h"
#include "platform/window.h"

namespace {

int window_scale = 0;

constexpr int DISC_RADIUS = 12;

BITMAP* patterned_frame(int shift)
{
    BITMAP* frame = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            putpixel(frame, x, y, makecol((x + shift) % 256, y % 256, (x ^ y) % 256));
    return frame;
}

// Two frames that differ in every row, in turn.
void BM_PresentWholeFrame(benchmark::State& state)
{
    BITMAP* frames[] = {patterned_frame(0), patterned_frame(1)};
    int shown = 0;
    for (auto _ : state)
        present_frame(frames[shown++ % 2]);
    state.counters["scale"] = window_scale;
    for (BITMAP* frame : frames)
        destroy_bitmap(frame);
}

// A disc moving a pixel a frame across the field.
void BM_PresentMovingDisc(benchmark::State& state)
{
    BITMAP* frame = patterned_frame(0);
    int step = 0;
    for (auto _ : state) {
        const int x = DISC_RADIUS + step % (SCREEN_WIDTH - 2 * DISC_RADIUS);
        circlefill(frame, x, SCREEN_HEIGHT / 2, DISC_RADIUS, makecol(255, step % 256, 0));
        present_frame(frame);
        ++step;
    }
    state.counters["scale"] = window_scale;
    destroy_bitmap(frame);
}

} // namespace

BENCHMARK(BM_PresentWholeFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentMovingDisc)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    window_scale = start_window("Discs present benchmark", WindowSetup{options.scale, options.full_screen});
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
