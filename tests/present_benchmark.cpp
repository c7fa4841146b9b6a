// How long showing one finished frame takes in a real window: the frame
// converted to the screen's depth, enlarged and copied to the X server.
// Needs an X display with room for the window:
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

void BM_PresentFrame(benchmark::State& state)
{
    BITMAP* frame = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            putpixel(frame, x, y, makecol(x % 256, y % 256, (x ^ y) % 256));
    for (auto _ : state)
        present_frame(frame);
    state.counters["scale"] = window_scale;
    destroy_bitmap(frame);
}

} // namespace

BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond);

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
